#pragma once
#include <cstdint>
#include <span>

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/json.hpp"

namespace qv::psd {

// The 10-byte colour record: 16-bit colour space (0 RGB, 1 HSB, 2 CMYK, 7 Lab,
// 8 grey) and four 16-bit channels, read as {h: red, l: green, O: blue} from 0
// to 255 (fractions kept). Any other space fails "psd-swatch: unsupported colour
// space N". Written always as space 0 with round(channel × 65535 / 255) and a
// zero fourth channel.
Json read_swatch_color(ByteReader& reader);
void write_swatch_color(ByteWriter& writer, const Json& colour);

Json read_swatch_color_at(std::span<const std::uint8_t> bytes, std::size_t offset);
// Overwrites the 10 bytes at `offset`.
void write_swatch_color_at(std::span<std::uint8_t> bytes, std::size_t offset, const Json& colour);

}  // namespace qv::psd
