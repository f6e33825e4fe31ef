#pragma once
#include <cstdint>
#include <span>

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/json.hpp"

namespace qv::psd {

// 26-byte path records: a 16-bit type and 24 bytes. Plain form by type:
//   0, 3 (subpath length)      {type, length}
//   1, 2, 4, 5 (knots)         {type, cp1, anchor, anchorOut}, points {x, y}
//   6 (path fill rule)         {type}
//   7 (clipboard)              {type, top, left, bottom, right, resolution}
//   8 (initial fill rule)      {type, fill}
// Coordinates are signed 8.24 fixed point, vertical first; knot points are read
// times the scale and written divided by it. Bytes a type leaves unused are
// logged "path record N: unused bytes are not zero" when they are not, and kept
// as "unused" (their byte values) so that they are written back; records of
// other types keep all 24 bytes so.
Json read_path_records(ByteReader& reader, std::size_t byte_length, double scale_x = 1,
                       double scale_y = 1);
void write_path_records(ByteWriter& writer, const Json& records, double scale_x = 1,
                        double scale_y = 1);

// floor(byteLength / 26) records from `offset`.
Json read_path_points(std::span<const std::uint8_t> bytes, std::size_t offset,
                      std::size_t byte_length, double scale_x, double scale_y);
// Overwrites 26 bytes per record from `offset` and answers the end offset.
std::size_t write_path_points(std::span<std::uint8_t> bytes, std::size_t offset,
                              const Json& records, double scale_x, double scale_y);
Bytes path_records_bytes(const Json& records, double scale_x, double scale_y);

// The built-in first custom shape: a five-pointed star in the unit square,
// as a shape entry {categoryName, shapeName, pathRecords, boundsRect}.
Json built_in_shape();

}  // namespace qv::psd
