/*
 * Builds brush presets as JSON, stroke settings and a dab recorder for the brush engine's tests.
 * Every preset field is a {"t", "v"} pair, so the Preset setters write either into the tip object
 * under "Brsh"/"v" or at the top level, and `text()` serialises the result for the stroke
 * constructors. Setters return the preset for chaining, and a later call replaces a key an earlier
 * one set. `DabLog` takes over a stroke's `on_dab` hook, and `alpha_at` reads back the stroke's
 * buffer.
 */
#pragma once
// Presets and dab logs for the brush engine's tests.
#include <string>
#include <vector>

#include "brush/brush_stroke.hpp"
#include "core/json.hpp"

namespace qv::brush::test {

// The whole pair is what the setters store, so tests that read a value back go through "v", as in
// `json()["Brsh"]["v"]["diameter"]["v"]["val"]`.
inline Json typed(const char* t, Json v) { return Json{{"t", t}, {"v", std::move(v)}}; }
inline Json unit(const char* type, double val) { return typed("UntF", {{"type", type}, {"val", val}}); }
inline Json percent(double val) { return unit("#Prc", val); }
// Only the jitter percentage varies; the other fields are fixed and the minimum is 0 %.
inline Json dynamics(double jitter) {
  return typed("Objc", {{"classID", "brVr"}, {"bVTy", typed("long", 0)}, {"fStp", typed("long", 25)},
                        {"jitter", percent(jitter)}, {"Mnm", percent(0)}});
}

// The default brush preset (15 px, hardness 100 %, spacing 25 %), its tip
// changed by the setters. `name` makes a distinct brush key.
class Preset {
 public:
  Preset() {
    j_ = {{"classID", "brushPreset"},
          {"Nm", typed("TEXT", "Custom Brush")},
          {"Brsh", typed("Objc", {{"classID", "computedBrush"},
                                  {"diameter", unit("#Pxl", 15)},
                                  {"Hrdn", percent(100)},
                                  {"Angl", unit("#Ang", 0)},
                                  {"Rndn", percent(100)},
                                  {"Spcn", percent(25)},
                                  {"Intr", typed("bool", true)},
                                  {"flipX", typed("bool", false)},
                                  {"flipY", typed("bool", false)}})},
          {"useTipDynamics", typed("bool", false)},
          {"useScatter", typed("bool", false)},
          {"useColorDynamics", typed("bool", false)}};
  }
  Preset& name(const std::string& n) { return set_top("Nm", typed("TEXT", n)); }
  Preset& diameter(double d) { return tip("diameter", unit("#Pxl", d)); }
  Preset& hardness(double h) { return tip("Hrdn", percent(h)); }
  Preset& roundness(double r) { return tip("Rndn", percent(r)); }
  Preset& spacing(double s) { return tip("Spcn", percent(s)); }
  Preset& angle(double a) { return tip("Angl", unit("#Ang", a)); }
  // Adds or replaces one key of the tip object, leaving the others, so setters can be applied in
  // any order.
  Preset& tip(const char* key, Json v) {
    j_["Brsh"]["v"][key] = std::move(v);
    return *this;
  }
  // Switches the tip to a sampled one and drops its hardness; `sample_id` is matched against the
  // id of a Sample passed to the stroke, as "tip-1" is in the tile-cache test.
  Preset& sampled(const std::string& sample_id) {
    Json& t = j_["Brsh"]["v"];
    t["classID"] = "sampledBrush";
    t.erase("Hrdn");
    t["Nm"] = typed("TEXT", "layer.png");
    t["sampledData"] = typed("TEXT", sample_id);
    return *this;
  }
  // Turns tip dynamics on and writes all five fields at once, so calling it again replaces every
  // one of them.
  Preset& tip_dynamics(double size, double angle, double roundness, double min_diameter = 0, double min_roundness = 25) {
    set_top("useTipDynamics", typed("bool", true));
    set_top("minimumDiameter", percent(min_diameter));
    set_top("minimumRoundness", percent(min_roundness));
    set_top("szVr", dynamics(size));
    set_top("angleDynamics", dynamics(angle));
    return set_top("roundnessDynamics", dynamics(roundness));
  }
  Preset& scatter(double count, double count_jitter, double scatter) {
    set_top("useScatter", typed("bool", true));
    set_top("Cnt", typed("doub", count));
    set_top("countDynamics", dynamics(count_jitter));
    set_top("bothAxes", typed("bool", false));
    return set_top("scatterDynamics", dynamics(scatter));
  }
  Preset& color_dynamics(double fg_bg, double hue, double saturation, double brightness) {
    set_top("useColorDynamics", typed("bool", true));
    set_top("clVr", dynamics(fg_bg));
    set_top("H", percent(hue));
    set_top("Strt", percent(saturation));
    return set_top("Brgh", percent(brightness));
  }
  Preset& set_top(const char* key, Json v) {
    j_[key] = std::move(v);
    return *this;
  }
  const Json& json() const { return j_; }
  std::string text() const { return j_.dump(); }

 private:
  Json j_;
};

inline StrokeSettings paint_settings(double opacity = 1) {
  StrokeSettings s;
  s.opacity = opacity;
  return s;
}

inline StrokeSettings mode_settings(BrushMode mode, double opacity = 1) {
  StrokeSettings s = paint_settings(opacity);
  s.mode = mode;
  return s;
}

// Every dab a stroke places, in order.
struct DabLog {
  std::vector<DabRecord> dabs;
  // Replaces any hook already on the stroke, and the lambda captures `this`, so the log must
  // outlive every call that places a dab.
  explicit DabLog(BrushStroke& stroke) {
    stroke.on_dab = [this](const DabRecord& d) { dabs.push_back(d); };
  }
};

// Takes stroke coordinates and offsets them by the selection rectangle at 4 bytes a pixel: in the
// rectangle {5, 5, 32, 128}, (30, 30) reads byte (25 × 32 + 25) × 4 + 3 = 3303.
inline std::uint8_t alpha_at(BrushStroke& s, std::int32_t x, std::int32_t y) {
  const Rect r = s.selection_rect();
  return s.buffer()[(std::size_t(y - r.y) * r.width + (x - r.x)) * 4 + 3];
}

}  // namespace qv::brush::test
