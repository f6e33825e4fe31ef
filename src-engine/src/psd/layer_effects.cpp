#include "psd/layer_effects.hpp"

#include <cstring>

namespace qv::psd {
namespace {

const LayerEffectKind* kind_of(const std::string& key, bool list) {
  for (const LayerEffectKind& kind : layer_effect_kinds())
    if (key == (list ? kind.list_key : kind.single_key)) return &kind;
  return nullptr;
}

bool not_present(const Json& effect) {
  const Json& v = effect.contains("v") ? effect["v"] : effect;
  return v.is_object() && v.contains("present") && v["present"].is_object() &&
         v["present"].contains("v") && v["present"]["v"] == false;
}

Json present_only(const Json& list) {
  Json out = Json::array();
  if (list.is_array())
    for (const Json& effect : list)
      if (!not_present(effect)) out.push_back(effect);
  return out;
}

}  // namespace

const std::array<LayerEffectKind, 10>& layer_effect_kinds() {
  static const std::array<LayerEffectKind, 10> kinds{{
      {"layerEffects.bevelAndEmboss", "ebbl", "bevelEmbossMulti"},
      {"layerEffects.stroke", "FrFX", "frameFXMulti"},
      {"layerEffects.innerShadow", "IrSh", "innerShadowMulti"},
      {"layerEffects.innerGlow", "IrGl", "innerGlowMulti"},
      {"layerEffects.satin", "ChFX", "chromeFXMulti"},
      {"layerEffects.colourOverlay", "SoFi", "solidFillMulti"},
      {"layerEffects.gradientOverlay", "GrFl", "gradientFillMulti"},
      {"layerEffects.patternOverlay", "patternFill", "patternFillMulti"},
      {"layerEffects.outerGlow", "OrGl", "outerGlowMulti"},
      {"layerEffects.dropShadow", "DrSh", "dropShadowMulti"},
  }};
  return kinds;
}

Json layer_effect_names() {
  Json names = Json::array();
  for (const LayerEffectKind& kind : layer_effect_kinds()) names.push_back(kind.name);
  return names;
}

Json normalize_layer_effects_on_read(const Json& effects) {
  if (!effects.is_object()) return effects;
  Json out = Json::object();
  for (const auto& [key, value] : effects.items()) {
    if (const LayerEffectKind* kind = kind_of(key, false)) {
      if (effects.contains(kind->list_key) || not_present(value)) continue;
      out[kind->list_key] = {{"t", "VlLs"}, {"v", Json::array({value})}};
    } else if (kind_of(key, true) && value.is_object() && value.contains("v")) {
      out[key] = {{"t", "VlLs"}, {"v", present_only(value["v"])}};
    } else {
      out[key] = value;
    }
  }
  return out;
}

Json normalize_layer_effects_on_write(const Json& effects) {
  if (!effects.is_object()) return effects;
  Json out = Json::object();
  for (const auto& [key, value] : effects.items()) {
    const LayerEffectKind* kind = kind_of(key, true);
    const Json* list = kind && value.is_object() && value.contains("v") && value["v"].is_array()
                           ? &value["v"]
                           : nullptr;
    if (!list) {
      out[key] = value;
    } else if (list->size() == 1) {
      out[kind->single_key] = (*list)[0];
    } else if (!list->empty()) {
      out[key] = value;
    }
  }
  return out;
}

}  // namespace qv::psd
