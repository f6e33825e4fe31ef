#pragma once
#include <cstdint>
#include <span>

#include "core/json.hpp"

// Contour libraries (.shc): "8BFS", a 16-bit version, a 32-bit count, then per
// contour its entry format (1: points only, 2: points and one continuity byte
// each), its name, a 16-bit curve type, the points as 16-bit output then input
// values, and two 32-bit values that carry nothing.
namespace qv::presets {

// The contours as descriptors {classID "ShpC", Nm, Crv: list of "CrPt" points
// with Hrzn (input), Vrtc (output) and Cnty (smooth)}. An entry format other
// than 1 or 2 fails "Unknown contour entry format: N"; other errors say "shc: ...".
Json parse_contour_file(std::span<const std::uint8_t> bytes);
// A version-1 file, every entry in format 2; coordinates lose their fractions.
Bytes serialize_contour_file(const Json& contours);

}  // namespace qv::presets
