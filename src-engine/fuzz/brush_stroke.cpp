// The brush stroke engine on fuzzed presets, settings and pointer input: it
// may refuse with qv::Error, and otherwise keeps its buffer the size of its
// rectangle and its bounds inside it, whatever the numbers.
#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>

#include "brush/brush_stamp.hpp"
#include "brush/brush_stroke.hpp"
#include "fuzz_support.hpp"

namespace {

using qv::Json;

Json typed(const char* t, Json v) { return Json{{"t", t}, {"v", std::move(v)}}; }

// Any double, NaN and infinities included, now and then; mostly plain ones.
double any_number(FuzzedDataProvider& in, double lo, double hi) {
  switch (in.ConsumeIntegralInRange(0, 15)) {
    case 0: return std::bit_cast<double>(in.ConsumeIntegral<std::uint64_t>());
    case 1: return in.PickValueInArray({0.0, -0.0, 1e300, -1e300, 5e-324, 1e9, -1e9});
    default: return in.ConsumeFloatingPointInRange(lo, hi);
  }
}

// A number node as the preset holds it; sometimes not a number at all.
Json number_node(FuzzedDataProvider& in, double lo, double hi) {
  const double v = any_number(in, lo, hi);
  switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: return typed("TEXT", "12");
    case 1: return typed("doub", std::isfinite(v) ? Json(v) : Json(nullptr));
    default: return typed("UntF", {{"type", "#Prc"}, {"val", std::isfinite(v) ? Json(v) : Json(nullptr)}});
  }
}

Json dynamics(FuzzedDataProvider& in) {
  return typed("Objc", {{"classID", "brVr"}, {"jitter", number_node(in, -50, 1200)}});
}

// A tip past 200 px makes stamps of up to 48 million pixels (seconds each
// under the sanitizers), and the largest are never kept: such tips get no
// dynamics, and their points stay within a pixel so that they paint a dab or
// two, or one input would run for minutes.
bool large(const Json& preset) {
  try {
    return qv::brush::read_brush_params(preset).diameter > 200;
  } catch (const qv::Error&) {
    return false;
  }
}

Json preset(FuzzedDataProvider& in) {
  static constexpr const char* kClasses[] = {"computedBrush", "sampledBrush", "dTips", "dBrush", "brushGroup", ""};
  Json tip = {{"classID", in.PickValueInArray(kClasses)}};
  // Every dab of a jittered tip is resampled afresh, at a cost that grows with
  // the square of its size: tips stay small, and an enormous one (its stamps
  // of millions of pixels) paints a few dabs without dynamics.
  const bool enormous = in.ConsumeIntegralInRange(0, 63) == 0;
  tip["diameter"] = enormous ? number_node(in, 0, 1e12) : number_node(in, -5, 40);
  if (in.ConsumeBool()) tip["Hrdn"] = number_node(in, -20, 120);
  if (in.ConsumeBool()) tip["Angl"] = number_node(in, -720, 720);
  if (in.ConsumeBool()) tip["Rndn"] = number_node(in, -10, 300);
  if (in.ConsumeBool()) tip["Spcn"] = number_node(in, -10, 400);
  if (in.ConsumeBool()) tip["sampledData"] = typed("TEXT", "s");
  Json p = {{"classID", "brushPreset"}, {"Brsh", typed("Objc", tip)}};
  if (enormous || large(p)) return p;
  if (in.ConsumeBool()) {
    p["useTipDynamics"] = typed("bool", true);
    if (in.ConsumeBool()) p["minimumDiameter"] = number_node(in, -10, 150);
    if (in.ConsumeBool()) p["minimumRoundness"] = number_node(in, -10, 150);
    for (const char* key : {"szVr", "angleDynamics", "roundnessDynamics"})
      if (in.ConsumeBool()) p[key] = dynamics(in);
  }
  if (in.ConsumeBool()) {
    p["useScatter"] = typed("bool", true);
    if (in.ConsumeBool()) p["Cnt"] = number_node(in, -5, 50);
    for (const char* key : {"countDynamics", "scatterDynamics"})
      if (in.ConsumeBool()) p[key] = dynamics(in);
  }
  if (in.ConsumeBool()) {
    p["useColorDynamics"] = typed("bool", true);
    if (in.ConsumeBool()) p["clVr"] = dynamics(in);
    for (const char* key : {"H", "Strt", "Brgh"})
      if (in.ConsumeBool()) p[key] = number_node(in, -50, 150);
  }
  return p;
}

std::vector<qv::brush::Sample> samples(FuzzedDataProvider& in) {
  if (!in.ConsumeBool()) return {};
  const auto w = in.ConsumeIntegralInRange<std::int32_t>(0, 24), h = in.ConsumeIntegralInRange<std::int32_t>(0, 24);
  qv::Bytes channel(std::size_t(w) * h);
  for (auto& b : channel) b = in.ConsumeIntegral<std::uint8_t>();
  return {{"s", {0, 0, w, h}, std::move(channel)}};
}

std::optional<double> pressure(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 7) == 0) return std::nullopt;
  return any_number(in, -1, 3);
}

void check_bounds(qv::brush::BrushStroke& s) {
  const qv::Rect r = s.selection_rect();
  qv::fuzz::check(s.buffer().size() == static_cast<std::size_t>(r.area()) * 4);
  for (const qv::Rect b : {s.segment_bounds(), s.dirty_bounds()})
    qv::fuzz::check(b.is_empty() || (b.x >= r.x && b.y >= r.y && b.right() <= r.right() && b.bottom() <= r.bottom()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qv::fuzz::silence_notices();
  FuzzedDataProvider in(data, size);
  const std::string text = preset(in).dump();
  const std::vector<qv::brush::Sample> tips = samples(in);
  try {
    if (in.ConsumeIntegralInRange(0, 7) == 0) {
      const double scale = any_number(in, -3, 12);
      if (in.ConsumeBool()) {
        const qv::brush::BrushStampImage stamp = qv::brush::create_brush_stamp(text, tips, scale);
        qv::fuzz::check(stamp.rgba.size() == static_cast<std::size_t>(stamp.rect.area()) * 4);
      } else {
        const qv::brush::CursorGlyph glyph = qv::brush::create_cursor_glyph(text, tips, scale, in.ConsumeBool());
        qv::fuzz::check(glyph.rgba.size() == static_cast<std::size_t>(glyph.bounds.area()) * 4);
      }
      return 0;
    }
    qv::brush::StrokeSettings settings;
    settings.opacity = any_number(in, -0.5, 2);
    settings.mode = static_cast<qv::brush::BrushMode>(in.ConsumeIntegralInRange(0, 4));
    settings.smoothing = any_number(in, -5, 40);
    settings.pixel_snap = in.ConsumeBool();
    settings.pressure_opacity = in.ConsumeBool();
    settings.pressure_size = in.ConsumeBool();
    const qv::Rect rect{in.ConsumeIntegralInRange(-100, 100), in.ConsumeIntegralInRange(-100, 100),
                        in.ConsumeIntegralInRange(-4, 64), in.ConsumeIntegralInRange(-4, 64)};
    std::optional<qv::Bytes> scratch;
    if (in.ConsumeBool() && !rect.is_empty()) {
      scratch.emplace(static_cast<std::size_t>(rect.area()) * 4);
      for (auto& b : *scratch) b = in.ConsumeIntegral<std::uint8_t>();
    }
    qv::brush::BrushStroke stroke(text, tips, settings, in.ConsumeIntegral<std::uint32_t>(),
                                  in.ConsumeIntegral<std::uint32_t>(), rect, std::move(scratch));
    // Jittered dabs are each resampled: past a few thousand dabs, or stamps of
    // some forty million pixels in all, the hook abandons every further call,
    // as a page's throwing hook does.
    int hooks = 0;
    double stamped = 0;
    stroke.on_dab = [&](const qv::brush::DabRecord& dab) { stamped += double(dab.rect.area()); };
    stroke.on_segment_bounds = [&](const qv::Rect&) {
      if (++hooks > 3000 || stamped > 4e7) throw qv::Error("enough");
    };
    bool big = large(Json::parse(text));
    const auto coordinate = [&] { return big ? in.ConsumeFloatingPointInRange(20.0, 21.0) : any_number(in, -60, 120); };
    const int steps = big ? 2 : 48;
    for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
      try {
        const double x = coordinate(), y = coordinate();
        switch (in.ConsumeIntegralInRange(0, 5)) {
          case 0: stroke.move_to(x, y, pressure(in)); break;
          case 5: stroke.finish(); break;
          default: stroke.line_to(x, y, pressure(in)); break;
        }
      } catch (const qv::Error&) {
        // "Pressure is not a number", or the hook's refusal: the stroke goes on.
      }
      check_bounds(stroke);
    }
    if (in.ConsumeBool()) {
      const Json next = preset(in);
      stroke.init_brush_state(next.dump(), in.ConsumeIntegral<std::uint32_t>());
      if (!big && large(next)) {
        // The last point may lie a billion pixels away.
        big = true;
        const double x = coordinate(), y = coordinate();
        stroke.move_to(x, y, 1);
      }
      const double x = coordinate(), y = coordinate();
      stroke.line_to(x, y, 1);
      stroke.finish();
      check_bounds(stroke);
    }
  } catch (const qv::Error&) {
  }
  return 0;
}
