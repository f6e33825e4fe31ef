#include "brush/brush_stroke.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "brush/brush_math.hpp"
#include "brush/brush_random.hpp"
#include "brush/brush_tip.hpp"
#include "core/error.hpp"
#include "filters/filter_defs.hpp"
#include "pixels/alloc.hpp"
#include "pixels/blur.hpp"
#include "pixels/buffer_ops.hpp"
#include "pixels/composite.hpp"
#include "pixels/convolve.hpp"
#include "pixels/dither.hpp"

namespace qv::brush {
namespace {

// Finite coordinates beyond this are clamped: differences and their squares
// stay finite, and every rectangle built from them fits 32 bits.
constexpr double kMaxCoordinate = 1e9;
// The shortest step between dabs, in document pixels. Tiny tips at low
// pressure (or a diameter of 0) would otherwise place unbounded numbers of
// dabs per pixel of path.
constexpr double kMinStep = 0.1;
// A stretch of path whose dabs cannot reach the buffer is stepped over at once
// when it holds more than this many steps; shorter ones are walked as usual.
constexpr double kSkipSteps = 256;
// Points kept for the curve: the window is trimmed once it holds this many.
constexpr std::size_t kPointWindow = 4096;

double clamp_coordinate(double v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); }

// The coordinates are clamped, so the plain formula cannot overflow (and is
// much cheaper than std::hypot's careful one).
double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point mul(Point a, double k) { return {a.x * k, a.y * k}; }

// The rough bounds of a path point: rounded and inflated by n.
Rect around(Point p, std::int32_t n) { return {round_i32(p.x) - n, round_i32(p.y) - n, 2 * n, 2 * n}; }

double reflect_unit(double v) {
  if (v < 0) v = -v;
  if (v > 1) v = 2 - v;
  return std::clamp(v, 0.0, 1.0);
}

std::uint8_t to_byte(double fraction) {
  return static_cast<std::uint8_t>(std::clamp(round_half_up(fraction * 255), 0.0, 255.0));
}

// Offset of `r` by (dx, dy), or an empty rect where that leaves the 32-bit range.
Rect offset_rect(const Rect& r, std::int64_t dx, std::int64_t dy) {
  const std::int64_t x = r.x + dx, y = r.y + dy;
  if (x < INT32_MIN || y < INT32_MIN || x + r.width > INT32_MAX || y + r.height > INT32_MAX) return {};
  return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), r.width, r.height};
}

const std::vector<double>& sharpen_kernel() {
  static const std::vector<double> k = [] {
    const double raw[] = {-1, -1, -1, -1, 25, -1, -1, -1, -1};
    return pixels::normalize_kernel(raw);
  }();
  return k;
}

const Json& unsharp_descriptor() {
  static const Json d = {{"classID", "UnsM"},
                         {"Amnt", {{"t", "UntF"}, {"v", {{"type", "#Prc"}, {"val", 15}}}}},
                         {"Rds", {{"t", "UntF"}, {"v", {{"type", "#Pxl"}, {"val", 5}}}}},
                         {"Thsh", {{"t", "long"}, {"v", 0}}}};
  return d;
}

}  // namespace

double normalize_pressure(std::optional<double> pressure) {
  if (!pressure) return 1;
  if (std::isnan(*pressure)) throw Error("Pressure is not a number");
  return std::clamp(*pressure, 0.05, 5.0);
}

TangentParts tangent_parts(Point a, Point b, Point c) {
  const Point u = sub(a, b), v = sub(c, b), w = sub(c, a);
  const double lu = length(u.x, u.y), lv = length(v.x, v.y), lw = length(w.x, w.y);
  const double cosine = (u.x * v.x + u.y * v.y) / (lu * lv);
  if (!(lw > 0) || std::isnan(cosine)) return {w, 0, lu, lv, lw, true};
  const double f = 0.1 + 0.25 * std::acos(std::clamp(cosine, -1.0, 1.0)) / std::numbers::pi;
  return {w, f, lu, lv, lw, false};
}

Point TangentParts::tangent() const {
  if (none) return {};
  const Point t = mul(w, f * lv / lw);
  if (!std::isfinite(t.x) || !std::isfinite(t.y)) return {};
  return t;
}

// For (c, b, a): u and v trade places, and products and sums of the same
// operands give the same bits in either order, so the cosine is the same; the
// chord is a − c = −(c − a) exactly.
Point TangentParts::reversed_tangent() const {
  if (none) return {};
  const Point t = mul({-w.x, -w.y}, f * lu / lw);
  if (!std::isfinite(t.x) || !std::isfinite(t.y)) return {};
  return t;
}

Point cubic_bezier_bounds(Point a, Point b, Point c) { return tangent_parts(a, b, c).tangent(); }

Rgb color_int_to_rgb(std::uint32_t colour) {
  return {((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, (colour & 0xFF) / 255.0};
}

std::shared_ptr<Bytes>& shared_scratch_buffer() {
  static std::shared_ptr<Bytes> buffer = std::make_shared<Bytes>(16, 0);
  return buffer;
}

BrushStroke::BrushStroke(const std::string& preset_text, std::vector<Sample> samples, StrokeSettings settings,
                         std::uint32_t foreground, std::uint32_t background, Rect rect, std::optional<Bytes> scratch)
    : colour_(foreground), background_(background), samples_(std::move(samples)), settings_(std::move(settings)),
      rect_(rect) {
  rect_.width = std::max(rect_.width, 0);
  rect_.height = std::max(rect_.height, 0);
  if (rect_.area() > transform::kMaxArea) throw Error("BrushStroke: the buffer rectangle is too large");
  const std::size_t bytes = static_cast<std::size_t>(rect_.area()) * 4;
  if (scratch) {
    if (scratch->size() != bytes) throw Error("BrushStroke: the scratch buffer does not match the rectangle");
    buffer_ = std::make_shared<Bytes>(std::move(*scratch));
  } else {
    tiles_.emplace(rect_);
    clean_ = true;
    // The reworking modes read around each dab: they work on a whole buffer.
    if (settings_.mode != BrushMode::Paint) buffer();
  }
  init_brush_state(preset_text, foreground);
}

std::span<std::uint8_t> BrushStroke::buffer() {
  if (tiles_) {
    std::shared_ptr<Bytes>& shared = shared_scratch_buffer();
    const std::size_t bytes = static_cast<std::size_t>(rect_.area()) * 4;
    if (shared->size() != bytes) {
      shared = std::make_shared<Bytes>(alloc_buffer(bytes));
    } else {
      std::fill(shared->begin(), shared->end(), 0);
    }
    tiles_->copy_into(*shared);
    tiles_.reset();
    buffer_ = shared;
  }
  return *buffer_;
}

void BrushStroke::composite_over(std::span<std::uint8_t> dst, Rect dst_rect, Rect region, double opacity) {
  region = region.intersect(rect_);
  if (!tiles_) {
    pixels::composite_normal_dithered(*buffer_, rect_, dst, dst_rect, region, opacity);
    return;
  }
  // One seed and one count of the noise over the region: the pieces give the
  // bytes of one composite of the whole buffer.
  const Rect whole = region.intersect(dst_rect);
  if (whole.is_empty() || !(opacity > 0)) return;
  const std::uint32_t seed = pixels::next_dither_seed();
  const StrokeTiles::Span s = tiles_->span(whole);
  for (std::int32_t row = s.r0; row < s.r1; ++row) {
    for (std::int32_t column = s.c0; column < s.c1; ++column) {
      const std::span<const std::uint8_t> tile = std::as_const(*tiles_).tile(column, row);
      if (!tile.empty())
        pixels::composite_normal_dithered_part(tile, tiles_->tile_rect(column, row), dst, dst_rect, whole, whole, opacity, seed);
    }
  }
}

std::vector<Rect> BrushStroke::painted_tiles(Rect region) const {
  region = region.intersect(rect_);
  if (tiles_) return tiles_->painted(region);
  if (region.is_empty()) return {};
  return {region};
}

void BrushStroke::init_brush_state(const std::string& preset_text, std::uint32_t foreground) {
  const Json preset = parse_preset(preset_text);
  BrushParams params = read_brush_params(preset);
  std::shared_ptr<TipLevels> tip = cached_brush_shape(params, samples_);
  params_ = std::move(params);
  spacing_ = get_spacing();
  minimum_size_ = params_.diameter * params_.minimum_diameter / 100;
  colour_ = foreground;
  key_ = preset_text + settings_.pixel_snap_text;
  key_hash_ = std::hash<std::string>{}(key_);
  key_token_ = new_stamp_source_token();
  brush_scale_ = tip->brush_scale;
  tip_ = std::move(tip);
}

inline __attribute__((always_inline)) double BrushStroke::next_rand() { return hash_rand_seed(static_cast<std::int32_t>(++rand_seed_)); }

inline __attribute__((always_inline)) double BrushStroke::get_diameter() {
  const double d = params_.diameter;
  if (!params_.tip_dynamics) return d;
  const double m = minimum_size_;
  return m + (d - m) * (1 - next_rand() * params_.size_jitter / 100);
}

inline __attribute__((always_inline)) double BrushStroke::dab_diameter(double pressure) {
  return std::clamp(get_diameter() * (settings_.pressure_size ? pressure : 1), 0.0, kMaxDiameter);
}

double BrushStroke::get_spacing() const { return std::max(5.0, params_.roundness) / 100 * params_.spacing / 100; }

void BrushStroke::move_to(double x, double y, std::optional<double> pressure) {
  const double p = normalize_pressure(pressure);
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  const Point pt{clamp_coordinate(x), clamp_coordinate(y)};
  last_pressure_ = p;
  start_pt_ = last_pt_ = cursor_ = pt;
  points_.assign(1, pt);
  pressures_.assign(1, p);
  dropped_points_ = 0;
  started_ = true;
  segment_bounds_ = {};
  if (settings_.mode != BrushMode::Smear) {
    const double diameter = dab_diameter(p);
    const double opacity = settings_.opacity * (settings_.pressure_opacity ? 0.5 * p : 1);
    stamp_brush(pt, diameter, opacity, {0, 0});
  }
  last_smear_pt_ = pt;
  dirty_bounds_ = dirty_bounds_.unite(segment_bounds_);
}

void BrushStroke::line_to(double x, double y, std::optional<double> pressure) {
  const double p = normalize_pressure(pressure);
  if (!started_ || !std::isfinite(x) || !std::isfinite(y)) return;
  const Point pt{clamp_coordinate(x), clamp_coordinate(y)};
  if (pt == points_.back()) return;
  if (on_segment_bounds) {
    const auto reach = static_cast<std::int32_t>(std::ceil(params_.diameter)) + 1;
    on_segment_bounds(around(points_.back(), reach).unite(around(pt, reach)));
  }
  if (points_.size() >= kPointWindow) {
    // Only the last points shape the curve.
    const std::size_t keep = 3;
    dropped_points_ += points_.size() - keep;
    points_.erase(points_.begin(), points_.end() - keep);
    pressures_.erase(pressures_.begin(), pressures_.end() - keep);
  }
  points_.push_back(pt);
  pressures_.push_back(p);
  if (points_.size() >= 3) {
    segment_bounds_ = {};
    paint_curve(points_.size() - 3, points_.size() - 2);
    dirty_bounds_ = dirty_bounds_.unite(segment_bounds_);
  }
}

void BrushStroke::finish() {
  if (!started_) return;
  const std::size_t n = points_.size() + dropped_points_;
  if (n < 2) return;
  segment_bounds_ = {};
  if (n == 2) {
    plot(points_.back(), pressures_.back(), true);
  } else {
    paint_curve(points_.size() - 2, points_.size() - 1);
  }
  dirty_bounds_ = dirty_bounds_.unite(segment_bounds_);
}

namespace {

// The curve's ten samples: t and the Bernstein weights at t = 0.1, ..., 1.
struct CurveWeights {
  double t[10], b0[10], b1[10], b2[10], b3[10];
  CurveWeights() {
    for (int i = 1; i <= 10; ++i) {
      const double ti = i / 10.0, mt = 1 - ti;
      t[i - 1] = ti;
      b0[i - 1] = mt * mt * mt, b1[i - 1] = 3 * mt * mt * ti, b2[i - 1] = 3 * mt * ti * ti, b3[i - 1] = ti * ti * ti;
    }
  }
};
const CurveWeights kCurve;

}  // namespace

void BrushStroke::paint_curve(std::size_t i1, std::size_t i2) {
  const Point p1 = points_[i1], p2 = points_[i2];
  const double q1 = pressures_[i1], q2 = pressures_[i2];
  Point t1{};
  if (dropped_points_ + i1 > 0) {
    // The previous segment's end tangent was taken at p1 between the same
    // neighbours the other way round.
    const Point a = points_[i1 - 1];
    const bool same = tangent_memo_.valid && std::memcmp(&tangent_memo_.a, &p2, sizeof(Point)) == 0 &&
                      std::memcmp(&tangent_memo_.b, &p1, sizeof(Point)) == 0 &&
                      std::memcmp(&tangent_memo_.c, &a, sizeof(Point)) == 0;
    t1 = same ? tangent_memo_.parts.reversed_tangent() : cubic_bezier_bounds(a, p1, p2);
  }
  Point t2{};
  if (i2 + 1 < points_.size()) {
    const Point a = points_[i2 + 1];
    tangent_memo_ = {a, p2, p1, tangent_parts(a, p2, p1), true};
    t2 = tangent_memo_.parts.tangent();
  }
  const Point k1 = add(p1, t1), k2 = add(p2, t2);
  for (int i = 0; i < 10; ++i) {
    const double b0 = kCurve.b0[i], b1 = kCurve.b1[i], b2 = kCurve.b2[i], b3 = kCurve.b3[i];
    const Point s{b0 * p1.x + b1 * k1.x + b2 * k2.x + b3 * p2.x, b0 * p1.y + b1 * k1.y + b2 * k2.y + b3 * p2.y};
    plot(s, q1 + kCurve.t[i] * (q2 - q1), false);
  }
}

inline __attribute__((always_inline)) void BrushStroke::plot(Point s, double pressure, bool bypass_smoothing) {
  const double r = settings_.smoothing;
  if (bypass_smoothing || !(r > 0)) {
    paint_along_line(s, pressure);
    return;
  }
  const double dist = length(s.x - cursor_.x, s.y - cursor_.y);
  if (!(dist > r)) return;
  cursor_ = add(s, mul(sub(cursor_, s), r / dist));
  paint_along_line(cursor_, pressure);
}

inline __attribute__((always_inline)) void BrushStroke::paint_along_line(Point end, double q) {
  const Point l = last_pt_;
  const double len = length(end.x - l.x, end.y - l.y);
  if (!(len > 0)) {
    // One pass of the loop below, which places no dab on a line of no length.
    get_diameter();
    last_pt_ = end;
    last_pressure_ = q;
    return;
  }
  // The first pass of the walk, where most lines (shorter than the step to
  // the next dab) end. At an unchanged pressure the interpolation adds
  // 0 × t = +0 while t = max(0, o) / len is finite, which these bounds
  // ensure: no division then.
  const double o = -spacing_remainder_;
  const bool steady = q == last_pressure_ && len >= 0x1p-20 && std::fabs(o) <= 0x1p1000;
  const double inv_len = steady ? 0 : 1 / len;
  const double p = steady ? last_pressure_ : last_pressure_ + (q - last_pressure_) * (std::max(0.0, o) * inv_len);
  const double diameter = dab_diameter(p);
  double step = settings_.mode == BrushMode::Smear ? 1 : spacing_ * (diameter + prev_spacing_size_) / 2;
  if (!(step >= kMinStep)) step = kMinStep;
  // Only a line long enough to hold that many steps of the shortest length can
  // have a stretch to step over; and the stretch lies before the line's end,
  // so a rest of the line that holds no more than kSkipSteps steps holds none
  // (tested without a division: a quotient above 256 needs a dividend above
  // 256 times the divisor).
  const bool may_skip = len + std::fabs(spacing_remainder_) > kSkipSteps * kMinStep;
  if (!(o + step < len) && !(may_skip && len - o > kSkipSteps * step)) {
    spacing_remainder_ = len - o;
    last_pt_ = end;
    last_pressure_ = q;
    return;
  }
  walk_line(end, q, len, steady ? 1 / len : inv_len, p, diameter, step, may_skip);
}

__attribute__((noinline)) void BrushStroke::walk_line(Point end, double q, double len, double inv_len, double p, double diameter, double step,
                            bool may_skip) {
  const Point l = last_pt_;
  const bool pencil = settings_.mode == BrushMode::Smear;
  const Point d{(end.x - l.x) * inv_len, (end.y - l.y) * inv_len};
  double o = -spacing_remainder_;
  Point anchor = l;

  // Where along the line a dab can still touch the buffer (the buffer grown by
  // the largest dab's reach, scatter included): found when first needed.
  bool bounds_known = false;
  double enter = 0, leave = len;
  const auto find_bounds = [&] {
    const double largest = std::min(kMaxDiameter, params_.diameter * (settings_.pressure_size ? std::max(last_pressure_, q) : 1));
    const double reach = largest * (1.1 + (params_.scatter ? params_.scatter_jitter / 100 : 0)) + 2;
    const double lo[2] = {rect_.x - reach, rect_.y - reach};
    const double hi[2] = {rect_.right() + reach, rect_.bottom() + reach};
    const double from[2] = {l.x, l.y}, dir[2] = {d.x, d.y};
    for (int axis = 0; axis < 2; ++axis) {
      if (std::fabs(dir[axis]) < 1e-12) {
        if (from[axis] < lo[axis] || from[axis] > hi[axis]) enter = INFINITY;
        continue;
      }
      double a = (lo[axis] - from[axis]) / dir[axis], b = (hi[axis] - from[axis]) / dir[axis];
      if (a > b) std::swap(a, b);
      enter = std::max(enter, a), leave = std::min(leave, b);
    }
    bounds_known = true;
  };
  const auto advance = [&](double by) {
    o += by;
    if (pencil) {
      const Point next{l.x + round_half_up(d.x * o), l.y + round_half_up(d.y * o)};
      last_smear_pt_ = add(last_smear_pt_, sub(next, anchor));
      anchor = next;
      o = length(anchor.x - l.x, anchor.y - l.y);
    }
  };
  const auto skip_unreachable = [&](double step) {
    if (!(len - o > kSkipSteps * step)) return;
    if (!bounds_known) find_bounds();
    const double target = enter > leave || o >= leave ? len : enter;
    const double steps = (target - o) / step;
    if (steps > kSkipSteps) advance((floor_of(steps) - 2) * step);
  };

  // Every pass advances o by at least kMinStep (one pixel, less a rounding, in
  // the four-connected walk); the cap is a guard beneath that. The first
  // pass's pressure, diameter and step come from paint_along_line.
  const double max_passes = (len + std::fabs(spacing_remainder_)) / kMinStep + 64;
  for (double passes = 0;; ++passes) {
    if (passes > 0) {
      const double t = std::max(0.0, o) * inv_len;
      p = last_pressure_ + (q - last_pressure_) * t;
      diameter = dab_diameter(p);
      step = pencil ? 1 : spacing_ * (diameter + prev_spacing_size_) / 2;
      if (!(step >= kMinStep)) step = kMinStep;
    }
    if (may_skip) skip_unreachable(step);
    if (!(o + step < len) || passes > max_passes) break;
    o += step;
    Point at = add(l, mul(d, o));
    if (pencil) {
      const Point along_x{anchor.x + (d.x > 0 ? 1 : -1), anchor.y};
      const Point along_y{anchor.x, anchor.y + (d.y > 0 ? 1 : -1)};
      const double to_x = length(along_x.x - at.x, along_x.y - at.y), to_y = length(along_y.x - at.x, along_y.y - at.y);
      at = to_x < to_y ? along_x : along_y;
      o = length(at.x - l.x, at.y - l.y);
    }
    int count = 1;
    if (params_.scatter) {
      const double r = next_rand();
      count = static_cast<int>(std::max(0.0, params_.count + round_half_up(params_.count * params_.count_jitter / 100 * (2 * r - 1))));
    }
    const double opacity = settings_.opacity * (settings_.pressure_opacity ? 0.5 * p : 1);
    for (int i = 0; i < count; ++i) stamp_brush(at, diameter, opacity, d);
    anchor = at;
  }
  spacing_remainder_ = len - o;
  last_pt_ = end;
  last_pressure_ = q;
}

Rect BrushStroke::stamp_brush(Point p, double diameter, double opacity, Point direction) {
  opacity = std::min(1.0, opacity);
  const Rect& raster = tip_->levels[0].rect;
  const double d0 = params_.diameter;
  Matrix2D m;
  m.translate(-raster.width / 2.0, -raster.height / 2.0);
  m.scale(1 / brush_scale_, 1 / brush_scale_);
  m.scale(diameter / d0, diameter / d0);
  m.scale(1, std::max(5.0, params_.roundness) / 100);
  if (params_.tip_dynamics) {
    const double mr = params_.minimum_roundness / 100;
    const double r1 = next_rand();
    m.scale(1, mr + (1 - mr) * round_half_up(100 - r1 * params_.roundness_jitter) / 100);
    const double r2 = next_rand();
    const double turn = (r2 - 0.5) * 4 * std::numbers::pi * params_.angle_jitter / 100;
    if (turn != 0) m.rotate(turn);
  }
  // A turn by 0 would change nothing but cost a cosine and a sine.
  if (params_.angle != 0) m.rotate(params_.angle * std::numbers::pi / 180);
  if (params_.scatter) {
    const double k = (2 * next_rand() - 1) * params_.scatter_jitter / 100;
    m.translate(-k * diameter * direction.y, k * diameter * direction.x);
  }
  m.translate(p.x, p.y);
  const bool paint = settings_.mode == BrushMode::Paint;
  const Rgb colour = paint ? stroke_color() : Rgb{};

  // A tip that cannot be drawn (no raster, a diameter of 0) gives a matrix
  // that is not finite: the cache answers an empty stamp.
  const std::shared_ptr<Stamp> stamp = fetch_brush_stamp(m, p);
  report(stamp->rect);
  switch (settings_.mode) {
    case BrushMode::Paint: paint_dab(*stamp, opacity, colour); break;
    case BrushMode::Smear: smear_dab(*stamp, opacity); break;
    default: rework_dab(*stamp, opacity); break;
  }
  prev_spacing_size_ = diameter;
  if (settings_.mode == BrushMode::Smear)
    last_smear_pt_ = {stamp->rect.x + stamp->rect.width / 2.0, stamp->rect.y + stamp->rect.height / 2.0};
  segment_bounds_ = segment_bounds_.unite(stamp->rect);
  if (on_dab) on_dab({p, diameter, opacity, direction, m, stamp->rect});
  return stamp->rect;
}

std::shared_ptr<Stamp> BrushStroke::fetch_brush_stamp(const Matrix2D& m, Point p) {
  const StampSource source{key_, key_hash_, key_token_, tip_->levels, params_.diameter, settings_.pixel_snap};
  return brush::fetch_brush_stamp(source, m, p);
}

Rgb BrushStroke::stroke_color() {
  const Rgb fg = color_int_to_rgb(colour_);
  if (!params_.color_dynamics) return fg;
  const Rgb bg = color_int_to_rgb(background_);
  const double w = 1 - next_rand() * params_.fg_bg_jitter / 100;
  const Rgb mixed{w * fg.r + (1 - w) * bg.r, w * fg.g + (1 - w) * bg.g, w * fg.b + (1 - w) * bg.b};
  const double hue_shift = (next_rand() - 0.5) * params_.hue_jitter / 100;
  const double saturation_shift = (2 * next_rand() - 1) * params_.saturation_jitter / 100;
  const double brightness_shift = (2 * next_rand() - 1) * params_.brightness_jitter / 100;
  const Hsv hsv = rgb_to_hsv(mixed.r, mixed.g, mixed.b);
  const double hue = std::fmod(hsv.h + hue_shift + 1, 1.0);
  return hsv_to_rgb(hue, reflect_unit(hsv.s + saturation_shift), reflect_unit(hsv.v + brightness_shift));
}

void BrushStroke::paint_dab(Stamp& stamp, double opacity, const Rgb& colour) {
  // Without colour dynamics every dab has the same colour.
  if (std::memcmp(&colour, &word_of_.first, sizeof colour) != 0)
    word_of_ = {colour, to_byte(colour.r) | to_byte(colour.g) << 8 | std::uint32_t{to_byte(colour.b)} << 16};
  const std::uint32_t word = word_of_.second;
  stamp.colour = word;
  if (clean_colour_ && *clean_colour_ != word) clean_ = false;
  if (!painted_ && stamp.rect == rect_ && opacity == 1) {
    buffer_ = std::make_shared<Bytes>(stamp_rgba(stamp));
    tiles_.reset();
    // Every pixel is the stamp's: its colour bytes, its alpha.
    clean_ = true;
  } else if (tiles_) {
    paint_tiles(stamp, opacity);
  } else {
    composite_uniform_stamp(stamp, *buffer_, rect_, factors_, opacity, std::nullopt, clean_);
  }
  clean_colour_ = word;
  painted_ = true;
}

// The dab tile by tile, in the tiles its coverage reaches: each tile's piece
// of the one composite over the stroke rect, so the pixels are those of a
// stroke with a buffer.
void BrushStroke::paint_tiles(const Stamp& stamp, double opacity) {
  const Rect sr = stamp.rect;
  const Rect whole = sr.intersect(rect_);
  if (whole.is_empty() || !(opacity > 0)) return;
  const std::uint32_t seed = pixels::next_dither_seed();
  const StrokeTiles::Span s = tiles_->span(whole);
  for (std::int32_t row = s.r0; row < s.r1; ++row) {
    const Rect band = tiles_->tile_rect(s.c0, row);
    const std::int32_t y0 = std::max(band.y, whole.y);
    const auto y1 = static_cast<std::int32_t>(std::min(band.bottom(), whole.bottom()));
    std::int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (std::int32_t y = y0; y < y1; ++y) {
      const auto [first, end] = stamp.spans[static_cast<std::size_t>(y - sr.y)];
      if (first < end) lo = std::min<std::int64_t>(lo, std::int64_t{sr.x} + first), hi = std::max<std::int64_t>(hi, std::int64_t{sr.x} + end);
    }
    lo = std::max<std::int64_t>(lo, whole.x), hi = std::min<std::int64_t>(hi, whole.right());
    if (lo >= hi) continue;
    const StrokeTiles::Span cols = tiles_->span({static_cast<std::int32_t>(lo), y0, static_cast<std::int32_t>(hi - lo), 1});
    for (std::int32_t column = cols.c0; column < cols.c1; ++column)
      composite_uniform_stamp_part(stamp, tiles_->make(column, row), tiles_->tile_rect(column, row), whole, factors_,
                                   opacity, seed, clean_);
  }
}

void BrushStroke::smear_dab(const Stamp& stamp, double opacity) {
  const Point centre{stamp.rect.x + stamp.rect.width / 2.0, stamp.rect.y + stamp.rect.height / 2.0};
  const std::int64_t dx = round_i32(centre.x - last_smear_pt_.x), dy = round_i32(centre.y - last_smear_pt_.y);
  // The buffer addressed as if it lay (dx, dy) further on: there each pixel Q
  // reads the buffer at Q − (dx, dy).
  const Rect shifted = offset_rect(rect_, dx, dy);
  const Rect clip = stamp.rect.intersect(rect_).intersect(shifted);
  if (clip.is_empty()) return;
  work_.resize(static_cast<std::size_t>(stamp.rect.area()) * 4);
  pixels::copy_pixels(*buffer_, shifted, work_, stamp.rect, clip);
  pixels::composite_normal_dithered_clipped(work_, stamp.rect, *buffer_, rect_, stamp.alpha, clip, opacity);
}

void BrushStroke::rework_dab(const Stamp& stamp, double opacity) {
  const Rect g = stamp.rect.intersect(rect_);
  if (g.is_empty()) return;
  const std::size_t n = static_cast<std::size_t>(g.area());
  work_.resize(n * 4);
  const std::span<std::uint8_t> work = std::span(work_).first(n * 4);
  pixels::copy_pixels(*buffer_, rect_, work, g);
  std::span<std::uint8_t> result = work;
  switch (settings_.mode) {
    case BrushMode::Blur:
      pixels::premultiply_rgba(work);
      pixels::box_blur_rgba_in_place(work, {0, 0, g.width, g.height}, 1);
      pixels::unpremultiply_rgba(work);
      break;
    case BrushMode::Sharpen:
      processed_.assign(work.begin(), work.end());
      pixels::convolve_rgba(work, processed_, g.width, g.height, sharpen_kernel(), 0);
      result = processed_;
      break;
    default:
      processed_.resize(n * 4);
      filters::apply_filter_to_pixels("UnsM", work, g, unsharp_descriptor(), colour_, background_, processed_, g);
      result = std::span(processed_).first(n * 4);
      break;
  }
  mask_.resize(n);
  pixels::copy_channel(stamp.alpha, stamp.rect, mask_, g);
  pixels::composite_normal_dithered_clipped(result, g, *buffer_, rect_, mask_, g, opacity);
}

}  // namespace qv::brush
