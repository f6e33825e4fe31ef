#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "core/json.hpp"

// Custom-shape libraries (.csh): "cush", a 32-bit version, a 32-bit count, then
// per shape its label (a unicode string padded to a multiple of 4 bytes) and
// one shape block (shape_block.hpp).
namespace qv::presets {

// Shape entries {categoryName, shapeName, pathRecords, boundsRect} with the
// knots mapped onto the unit square. Errors say "csh: ..." or come from the
// path-record codec.
Json parse_shape_file(std::span<const std::uint8_t> bytes);
// A version-2 file; every entry, the last included, is padded to a multiple of 4.
Bytes serialize_shape_file(const Json& shapes);

struct ShapeBlockRead {
  Json entry;
  std::size_t end;
};
inline Json to_json(const ShapeBlockRead& r) { return {{"entry", r.entry}, {"end", r.end}}; }
// One shape block at `offset` (the 32-bit value before its length) labelled
// `label`, and the offset after the block.
ShapeBlockRead parse_shape_block(std::span<const std::uint8_t> bytes, std::size_t offset,
                                 const std::string& label);

}  // namespace qv::presets
