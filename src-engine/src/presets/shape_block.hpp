#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "bytes/reader.hpp"
#include "core/json.hpp"

// The custom-shape block of shape libraries and tool-preset libraries: a
// 32-bit value (not used), the 32-bit block length B, then a length byte and
// that many one-byte characters (the shape's name), the bounds rectangle and
// as many whole 26-byte path records as the rest of the block holds.
namespace qv::presets {

// Reads the block at the reader's position (the value before the length) into
// a shape entry {categoryName: label, shapeName, pathRecords, boundsRect} and
// moves the reader to the block's end. Knot coordinates are mapped onto the
// unit square by the box they span; an axis on which every knot lies on one
// line is moved to 0 and not scaled. Errors say "<reader's context>: ...".
Json read_shape_block(ByteReader& reader, const std::string& label);

}  // namespace qv::presets
