#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "geom/rect.hpp"

namespace qv::brush {

// The tip kinds a stroke can paint. Tips of other classes ("dBrush", "dTips")
// and sampled tips whose sample is missing paint as a computed round tip.
enum class TipClass { Computed, Sampled, Other };

// The largest tip or dab diameter the engine paints, in document pixels: a
// soft tip of this size already needs a raster of 4650 × 4650 pixels.
constexpr double kMaxDiameter = 3000;

// What the stroke engine reads of a brush preset. Every number is finite and
// inside the range noted: a preset is page input, and the loops and buffers
// the stroke sizes from these numbers must stay bounded whatever it holds.
struct BrushParams {
  TipClass tip = TipClass::Computed;
  double diameter = 15;         // px, 0 to kMaxDiameter
  bool has_hardness = true;     // the tip carries `Hrdn`
  double hardness = 1;          // fraction, 0 to 1
  double angle = 0;             // degrees
  double roundness = 100;       // percent, 0 to 100
  double spacing = 25;          // percent, at least 1
  std::string sample_id;

  bool tip_dynamics = false;
  double minimum_diameter = 0;  // percent, 0 to 100
  double minimum_roundness = 25;
  double size_jitter = 0, angle_jitter = 0, roundness_jitter = 0;  // percent, 0 to 100

  bool scatter = false;
  double count = 4;             // dabs per spacing step, 0 to 20
  double count_jitter = 98;     // percent, 0 to 100
  double scatter_jitter = 56;   // percent, 0 to 1000

  bool color_dynamics = false;
  double fg_bg_jitter = 0, hue_jitter = 0, saturation_jitter = 0, brightness_jitter = 36;  // percent, 0 to 100
};

// Reads the preset descriptor (the value model of the brush preset). Keys of a
// group that is on but missing take their schema defaults. Fails
// "BrushStroke: the preset has no tip diameter" when `Brsh` holds no
// `diameter` number.
BrushParams read_brush_params(const Json& preset);
// The tip's `diameter` number as the preset holds it, and a way to set it.
std::optional<double> tip_diameter(const Json& preset);
void set_tip_diameter(Json& preset, double diameter);
// The preset from its JSON text; fails "BrushStroke: the preset is not JSON".
Json parse_preset(const std::string& text);

// One grey tip image of a brush library (the sample record).
struct Sample {
  std::string id;
  Rect bounds;
  Bytes channel;  // bounds.width × bounds.height coverage bytes
};
// The sample records [{id, boundsRect, channel}, ...] of the value model; an
// entry that is not a usable sample (no id, an empty rect, a channel shorter
// than its rect) is left out, so that its tip paints as a missing sample.
std::vector<Sample> samples_from_json(const Json& list);
// The last sample whose id is the tip's, or none.
const Sample* find_sample(const std::vector<Sample>& samples, const std::string& id);

// How a stroke applies its dabs.
enum class BrushMode { Paint, Smear, Blur, Sharpen, Smudge };

// The caller's stroke settings. `pixel_snap_text` is the setting's JSON text
// ("undefined" when absent), which joins the preset's in the brush key.
struct StrokeSettings {
  double opacity = 1;
  BrushMode mode = BrushMode::Paint;
  double smoothing = 0;
  bool pixel_snap = false;
  std::string pixel_snap_text = "undefined";
  bool pressure_opacity = false;
  bool pressure_size = true;
};
// {opacity, brushMode ("0" to "3", or absent), smoothing, pixelSnap, pressureDynamics}
// as the page's stroke settings hold them; what is missing or unusable keeps
// its default (a non-finite opacity paints nothing).
StrokeSettings settings_from_json(const Json& settings);

}  // namespace qv::brush
