#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brush/brush_params.hpp"
#include "brush/brush_tip.hpp"
#include "brush/dab_composite.hpp"
#include "brush/stamp_cache.hpp"
#include "brush/stroke_tiles.hpp"
#include "core/json.hpp"
#include "geom/matrix2d.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"
#include "pixels/color_math.hpp"
#include "transform/transform_pixels.hpp"

namespace qv::brush {

// A missing pressure is 1, any other is clamped to 0.05 to 5; not a number
// fails "Pressure is not a number".
double normalize_pressure(std::optional<double> pressure);
// The tangent rule of the curve through the points: the tangent at B for the
// neighbours A and C. Where C − A has no direction (the path returns to the
// point before last) or the arithmetic overflows, the tangent is zero, as at
// the stroke's ends.
Point cubic_bezier_bounds(Point a, Point b, Point c);
// The tangent rule's intermediate values for (a, b, c): its tangent, and the
// tangent for (c, b, a), which shares the cosine.
struct TangentParts {
  Point w;  // c − a
  double f, lu, lv, lw;
  bool none;  // the rule gives the zero tangent
  Point tangent() const;
  Point reversed_tangent() const;
};
TangentParts tangent_parts(Point a, Point b, Point c);
// Fractions of 0xRRGGBB.
Rgb color_int_to_rgb(std::uint32_t colour);

// The buffer that strokes built without one of their own share. A stroke of
// another size replaces it with a new one (earlier strokes keep theirs);
// strokes of the same size share it, so only one of them may be in use.
std::shared_ptr<Bytes>& shared_scratch_buffer();

// One dab as placed: the engine's observers (tests, benchmarks) see it.
struct DabRecord {
  Point point;
  double diameter;
  double opacity;
  Point direction;
  Matrix2D matrix;
  Rect rect;
};

// One stroke of a brush preset into an RGBA buffer (straight alpha) over a
// fixed rectangle of the document. Fed with moveTo, lineTo per pointer move
// and finish, it smooths the path into a curve, lays dabs along it at the
// preset's spacing, varies them by pressure and the preset's jitters and
// applies each in the stroke's mode. The caller composites the buffer.
class BrushStroke {
 public:
  // Fails "BrushStroke: the buffer rectangle is too large" past 900 million
  // pixels, and "BrushStroke: the scratch buffer does not match the rectangle"
  // for a scratch buffer other than the rect's area × 4 bytes.
  BrushStroke(const std::string& preset_text, std::vector<Sample> samples, StrokeSettings settings,
              std::uint32_t foreground, std::uint32_t background, Rect rect,
              std::optional<Bytes> scratch = std::nullopt);

  // Swaps colour and preset (mid-stroke too): a new brush key and tip raster.
  void init_brush_state(const std::string& preset_text, std::uint32_t foreground);
  void set_samples(std::vector<Sample> samples) { samples_ = std::move(samples); }

  // Coordinates that are not finite are ignored (the point is not accepted);
  // finite ones are clamped to ±1e9. lineTo and finish before moveTo do nothing.
  void move_to(double x, double y, std::optional<double> pressure);
  void line_to(double x, double y, std::optional<double> pressure);
  void finish();

  // The stroke's pixels, for the caller to read between calls. In the paint
  // mode the stroke assumes nobody else writes them while it paints (a buffer
  // it cleared keeps only its own colour, which spares a per-pixel test).
  // A paint stroke given no buffer paints into tiles (see StrokeTiles) until
  // its buffer is first asked for: then the tiles are laid into the shared
  // scratch buffer (replaced or cleared as at construction), which the stroke
  // paints into from then on.
  std::span<std::uint8_t> buffer();
  // The stroke's pixels inside `region` composited over a destination laid
  // over `destination_rect` (compositeNormalDithered at `opacity`), visiting
  // only the tiles painted so far; and the rects of those tiles, cut to the
  // region (the region itself for a stroke with a buffer). A caller that
  // shows the stroke does its work there and not over the whole stroke rect.
  void composite_over(std::span<std::uint8_t> destination, Rect destination_rect, Rect region, double opacity);
  std::vector<Rect> painted_tiles(Rect region) const;
  // The bytes of pixels the stroke holds: its tiles, or its buffer.
  std::size_t pixel_bytes() const { return tiles_ ? tiles_->byte_length() : buffer_->size(); }
  const Rect& selection_rect() const { return rect_; }
  Rect segment_bounds() const { return segment_bounds_.intersect(rect_); }
  Rect dirty_bounds() const { return dirty_bounds_.intersect(rect_); }

  // The stamp for a dab matrix and point, from the cache or newly made.
  std::shared_ptr<Stamp> fetch_brush_stamp(const Matrix2D& m, Point p);

  // Called with each path segment's rough bounds before it is painted and
  // with each dab's stamp rectangle; may throw to abandon the call.
  std::function<void(const Rect&)> on_segment_bounds;
  std::function<void(const DabRecord&)> on_dab;

  const std::string& brush_cache_key() const { return key_; }
  const BrushParams& params() const { return params_; }
  double brush_scale() const { return brush_scale_; }
  const Rect& shape_rect() const { return tip_->levels[0].rect; }
  std::uint32_t rand_seed() const { return rand_seed_; }
  Point last_point() const { return last_pt_; }
  Point cursor_position() const { return cursor_; }
  double spacing_remainder() const { return spacing_remainder_; }

 private:
  double next_rand();
  double get_diameter();
  // The dab's diameter at a pressure, at most kMaxDiameter.
  double dab_diameter(double pressure);
  double get_spacing() const;
  void plot(Point s, double pressure, bool bypass_smoothing);
  void paint_curve(std::size_t i1, std::size_t i2);
  void paint_along_line(Point end, double pressure);
  // The general walk along a line, from the first pass's values.
  void walk_line(Point end, double q, double len, double inv_len, double p, double diameter, double step,
                 bool may_skip);
  Rect stamp_brush(Point p, double diameter, double opacity, Point direction);
  Rgb stroke_color();
  void paint_dab(Stamp& stamp, double opacity, const Rgb& colour);
  void paint_tiles(const Stamp& stamp, double opacity);
  void smear_dab(const Stamp& stamp, double opacity);
  void rework_dab(const Stamp& stamp, double opacity);
  void report(const Rect& r) {
    if (on_segment_bounds) on_segment_bounds(r);
  }

  BrushParams params_;
  std::string key_;
  std::size_t key_hash_ = 0;
  std::uint64_t key_token_ = 0;
  std::shared_ptr<TipLevels> tip_;  // shared with other strokes of the same tip
  double brush_scale_ = 1;
  double spacing_ = 0.25;  // get_spacing() of the brush
  double minimum_size_ = 0;  // the smallest diameter of the size jitter
  std::uint32_t colour_, background_;
  std::vector<Sample> samples_;
  StrokeSettings settings_;
  Rect rect_;
  std::shared_ptr<Bytes> buffer_;
  std::optional<StrokeTiles> tiles_;  // while set, the pixels are there and buffer_ is null
  bool painted_ = false;
  // While the buffer holds only transparent pixels and pixels of one colour
  // (it started cleared and every dab so far had that colour), that colour.
  std::optional<std::uint32_t> clean_colour_;
  bool clean_ = false;
  std::pair<Rgb, std::uint32_t> word_of_{{-1, -1, -1}, 0};  // the last dab colour and its bytes

  bool started_ = false;
  std::vector<Point> points_;
  std::vector<double> pressures_;
  std::size_t dropped_points_ = 0;  // accepted points no longer in the window
  // The last segment's end tangent, for (a, b, c); the next segment's start
  // tangent is the one for (c, b, a).
  struct {
    Point a, b, c;
    TangentParts parts;
    bool valid = false;
  } tangent_memo_;
  Point start_pt_, last_pt_, cursor_, last_smear_pt_;
  double last_pressure_ = 1;
  double spacing_remainder_ = 0;
  double prev_spacing_size_ = 0;
  std::uint32_t rand_seed_ = 0;
  Rect dirty_bounds_, segment_bounds_;

  OverFactors factors_;
  Bytes work_, processed_, mask_;  // reused by the smear and rework modes
};

}  // namespace qv::brush
