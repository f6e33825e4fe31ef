#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

// Colour lookup tables written as text: .cube, .3dl and .look (XML holding the
// size and little-endian floats in hexadecimal).
namespace qv::presets {

// A 3D lattice of S points per axis: 3·S³ numbers, nominally 0 to 1, as red,
// green, blue triples with blue fastest and red slowest (the profile's order).
struct Lattice {
  std::uint32_t size = 0;
  std::vector<double> values;
};
inline Json to_json(const Lattice& l) { return Json::array({l.size, l.values}); }

// Lattices have 2 to 255 points per axis: the profile stores the size in one
// byte, and colour-management libraries refuse a grid of one point.
constexpr std::uint32_t kMinLatticeSize = 2;
constexpr std::uint32_t kMaxLatticeSize = 255;

// Reads a table in the format named by `format` ("cube", "3DL" or "look", any
// case); another word fails "Unsupported colour-lookup format: LUTFormat" and
// the word in upper case. Numbers that are missing from a line or cannot be
// read are not-a-number values; a table with fewer lattice points than its
// size needs is refused, points beyond them are ignored.
Lattice parse_lut_text(std::span<const std::uint8_t> bytes, const std::string& format);

// Exchanges the fastest and the slowest axis: the triple at i + j·S + k·S² of
// the result is the triple at k + j·S + i·S² of `values`.
std::vector<double> transpose_lut_axes(std::uint32_t size, std::span<const double> values);

}  // namespace qv::presets
