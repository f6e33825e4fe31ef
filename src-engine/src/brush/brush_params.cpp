#include "brush/brush_params.hpp"

#include <algorithm>
#include <cmath>

#include "core/error.hpp"
#include "core/geom_json.hpp"

namespace qv::brush {
namespace {

// The value of a descriptor node {t, v}: a number, or a unit value {type, val}.
std::optional<double> number_node(const Json& node) {
  if (!node.is_object() || !node.contains("v")) return std::nullopt;
  const Json& v = node["v"];
  const Json* n = &v;
  if (v.is_object()) {
    if (!v.contains("val")) return std::nullopt;
    n = &v["val"];
  }
  if (!n->is_number()) return std::nullopt;
  const double d = n->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

const Json* child(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

double number(const Json& object, const char* key, double fallback, double lo, double hi) {
  const Json* node = child(object, key);
  const std::optional<double> v = node ? number_node(*node) : std::nullopt;
  return std::clamp(v.value_or(fallback), lo, hi);
}

// JavaScript's truthiness of a plain value, as the page tests a flag's `v`.
bool truthy(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      return d != 0 && !std::isnan(d);
    }
    case Json::value_t::string: return !v.get_ref<const std::string&>().empty();
    case Json::value_t::null:
    case Json::value_t::discarded: return false;
    default: return true;
  }
}

bool flag(const Json& object, const char* key) {
  const Json* node = child(object, key);
  if (!node) return false;
  const Json* v = child(*node, "v");
  return v && truthy(*v);
}

// The jitter of a dynamics object (class "brVr").
double jitter(const Json& preset, const char* key, double fallback, double hi) {
  const Json* node = child(preset, key);
  const Json* v = node ? child(*node, "v") : nullptr;
  return v ? number(*v, "jitter", fallback, 0, hi) : fallback;
}

std::string text(const Json& object, const char* key) {
  const Json* node = child(object, key);
  const Json* v = node ? child(*node, "v") : nullptr;
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace

std::optional<double> tip_diameter(const Json& preset) {
  const Json* brsh = child(preset, "Brsh");
  const Json* tip = brsh ? child(*brsh, "v") : nullptr;
  const Json* diameter = tip ? child(*tip, "diameter") : nullptr;
  return diameter ? number_node(*diameter) : std::nullopt;
}

void set_tip_diameter(Json& preset, double diameter) {
  if (!tip_diameter(preset)) return;
  Json& v = preset["Brsh"]["v"]["diameter"]["v"];
  // Whole numbers as integers, as the page's values arrive.
  const Json value = diameter == std::trunc(diameter) && std::fabs(diameter) < 9007199254740992.0
                         ? Json(static_cast<std::int64_t>(diameter))
                         : Json(diameter);
  if (v.is_object()) {
    v["val"] = value;
  } else {
    v = value;
  }
}

Json parse_preset(const std::string& text) {
  Json preset = Json::parse(text, nullptr, false);
  if (preset.is_discarded()) throw Error("BrushStroke: the preset is not JSON");
  return preset;
}

BrushParams read_brush_params(const Json& preset) {
  BrushParams p;
  const std::optional<double> d = tip_diameter(preset);
  if (!d) throw Error("BrushStroke: the preset has no tip diameter");
  p.diameter = std::clamp(*d, 0.0, kMaxDiameter);
  const Json* tip = child(*child(preset, "Brsh"), "v");

  const Json* class_id = child(*tip, "classID");
  const std::string cls = class_id && class_id->is_string() ? class_id->get<std::string>() : std::string();
  p.tip = cls == "computedBrush" ? TipClass::Computed : cls == "sampledBrush" ? TipClass::Sampled : TipClass::Other;
  p.has_hardness = child(*tip, "Hrdn") != nullptr;
  p.hardness = number(*tip, "Hrdn", 100, 0, 100) / 100;
  // Angles keep their turn; the remainder keeps the numbers small.
  p.angle = std::fmod(number(*tip, "Angl", 0, -1e9, 1e9), 360.0);
  p.roundness = number(*tip, "Rndn", 100, 0, 100);
  // A spacing of 0 (only library files hold one) would never advance along the
  // path: the editors' least spacing, 1 %, is the floor.
  p.spacing = number(*tip, "Spcn", 25, 1, 1e6);
  p.sample_id = text(*tip, "sampledData");

  p.tip_dynamics = flag(preset, "useTipDynamics");
  if (p.tip_dynamics) {
    p.minimum_diameter = number(preset, "minimumDiameter", 0, 0, 100);
    p.minimum_roundness = number(preset, "minimumRoundness", 25, 0, 100);
    p.size_jitter = jitter(preset, "szVr", 0, 100);
    p.angle_jitter = jitter(preset, "angleDynamics", 0, 100);
    p.roundness_jitter = jitter(preset, "roundnessDynamics", 0, 100);
  }
  p.scatter = flag(preset, "useScatter");
  if (p.scatter) {
    p.count = number(preset, "Cnt", 4, 0, 20);
    p.count_jitter = jitter(preset, "countDynamics", 98, 100);
    p.scatter_jitter = jitter(preset, "scatterDynamics", 56, 1000);
  }
  p.color_dynamics = flag(preset, "useColorDynamics");
  if (p.color_dynamics) {
    p.fg_bg_jitter = jitter(preset, "clVr", 0, 100);
    p.hue_jitter = number(preset, "H", 0, 0, 100);
    p.saturation_jitter = number(preset, "Strt", 0, 0, 100);
    p.brightness_jitter = number(preset, "Brgh", 36, 0, 100);
  }
  return p;
}

std::vector<Sample> samples_from_json(const Json& list) {
  std::vector<Sample> out;
  if (!list.is_array()) return out;
  for (const Json& s : list) {
    const Json* id = child(s, "id");
    const Json* bounds = child(s, "boundsRect");
    const Json* channel = child(s, "channel");
    if (!id || !id->is_string() || !bounds || !channel || !channel->is_binary()) continue;
    Rect r;
    try {
      r = rect_from_json(*bounds);
    } catch (const Error&) {
      continue;
    }
    if (r.is_empty() || channel->get_binary().size() < static_cast<std::uint64_t>(r.area())) continue;
    out.push_back({id->get<std::string>(), r, channel->get_binary()});
  }
  return out;
}

const Sample* find_sample(const std::vector<Sample>& samples, const std::string& id) {
  for (auto it = samples.rbegin(); it != samples.rend(); ++it)
    if (it->id == id) return &*it;
  return nullptr;
}

StrokeSettings settings_from_json(const Json& settings) {
  StrokeSettings s;
  if (!settings.is_object()) return s;
  if (const Json* o = child(settings, "opacity")) {
    const double v = o->is_number() ? o->get<double>() : 0;
    s.opacity = std::isfinite(v) ? std::max(v, 0.0) : 0;
  }
  if (const Json* m = child(settings, "brushMode")) {
    int mode = -1;
    if (m->is_string() && m->get_ref<const std::string&>().size() == 1) mode = m->get_ref<const std::string&>()[0] - '0';
    if (m->is_number_integer()) mode = static_cast<int>(std::clamp<std::int64_t>(m->get<std::int64_t>(), -1, 4));
    constexpr BrushMode kModes[] = {BrushMode::Smear, BrushMode::Blur, BrushMode::Sharpen, BrushMode::Smudge};
    if (mode >= 0 && mode <= 3) s.mode = kModes[mode];
  }
  if (const Json* r = child(settings, "smoothing"); r && r->is_number()) {
    const double v = r->get<double>();
    s.smoothing = std::isfinite(v) && v > 0 ? v : 0;
  }
  if (const Json* snap = child(settings, "pixelSnap")) {
    s.pixel_snap = truthy(*snap);
    s.pixel_snap_text = snap->dump();
  }
  if (const Json* dyn = child(settings, "pressureDynamics"); dyn && !dyn->is_null()) {
    s.pressure_opacity = dyn->is_array() && dyn->size() > 0 && truthy((*dyn)[0]);
    s.pressure_size = dyn->is_array() && dyn->size() > 1 && truthy((*dyn)[1]);
  }
  return s;
}

}  // namespace qv::brush
