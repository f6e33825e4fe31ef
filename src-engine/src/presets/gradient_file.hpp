#pragma once
#include <cstdint>
#include <span>

#include "core/json.hpp"

// Gradient libraries (.grd): "8BGR", a 16-bit version, then either the flat
// list of versions 1 to 3 or, from version 4, a descriptor whose "GrdL" list
// holds one object per gradient with the gradient descriptor under "Grad".
namespace qv::presets {

// The gradient descriptors ("Grdn") in file order. Errors say "grd: ...", or
// come from the gradient and descriptor codecs.
Json parse_gradient_file(std::span<const std::uint8_t> bytes);
// A version-5 file of the list.
Bytes serialize_gradient_file(const Json& gradients);

}  // namespace qv::presets
