#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/json.hpp"

namespace qv::psd {

// Pattern records {name, id, pixelData: [RGBA bytes (binary), Rect]}.
//
// A record: 32-bit version 1, 32-bit colour mode (1 grey, 2 indexed, 3 RGB),
// 16-bit height and width, a unicode name, a Pascal id (no padding), a 772-byte
// palette for indexed patterns, then the image as a list of channel arrays
// (colour channels first, transparency in the user-mask array). Written records
// are RGB with PackBits channels and transparency.
//
// Reads one record at the reader's position. A version other than 1 alerts
// "Unknown version of pattern" and answers nothing (the rest of the record
// cannot be found); an unsupported colour mode logs "Unsupported mode of
// pattern: N" and gives an empty pixel rect. Errors say "psd-pattern: ...".
std::optional<Json> read_pattern(ByteReader& reader);
void write_pattern(ByteWriter& writer, const Json& pattern);

// Entries of a 32-bit length, a record and zero padding to a multiple of 4
// between `start` and start + length; patterns with an empty rect are dropped.
Json extract_patterns(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t length);
void write_pattern_entries(ByteWriter& writer, const Json& patterns);

struct PatternRead {
  std::optional<Json> pattern;
  std::size_t end;
};
inline Json to_json(const PatternRead& r) {
  return {{"pattern", r.pattern ? *r.pattern : Json(nullptr)}, {"end", r.end}};
}
PatternRead parse_pattern(std::span<const std::uint8_t> bytes, std::size_t offset);
Bytes pattern_bytes(const Json& pattern);
Bytes pattern_entries_bytes(const Json& patterns);

}  // namespace qv::psd
