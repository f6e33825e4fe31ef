#pragma once
#include <array>

#include "core/json.hpp"

namespace qv::psd {

// The layer-effect kinds in their fixed order, each with its label key, the
// descriptor key of a single effect and the key of its list form.
struct LayerEffectKind {
  const char* name;
  const char* single_key;
  const char* list_key;
};
const std::array<LayerEffectKind, 10>& layer_effect_kinds();
Json layer_effect_names();

// On read: each single effect becomes its one-item list (a list already present
// wins) and effects whose `present` is false are dropped. On write: empty lists
// are dropped and one-item lists become single effects. Other keys keep their
// place; both answer a new descriptor.
Json normalize_layer_effects_on_read(const Json& effects);
Json normalize_layer_effects_on_write(const Json& effects);

}  // namespace qv::psd
