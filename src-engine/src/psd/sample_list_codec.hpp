#pragma once
#include <cstdint>
#include <span>

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/json.hpp"

namespace qv::psd {

// Size-prefixed sample records {id, boundsRect, channel (binary, width × height)}.
// Each record is a 32-bit length and its content; the next starts at the
// content start plus the length rounded up to a multiple of 4. Layout 1 is the
// compact record of tool-preset files, any other the full record of brush
// libraries. The writer always writes the full record. Errors say "psd-samples: ...".
constexpr int kCompactSampleLayout = 1;

// Reads the records between the reader's position and `end`.
Json read_sample_list(ByteReader& reader, std::size_t end, int layout);
Json parse_sample_list(std::span<const std::uint8_t> bytes, std::size_t offset,
                       std::size_t length, int layout);

void write_sample_list(ByteWriter& writer, const Json& samples);
// Writes at `offset` and answers the end position.
std::size_t write_sample_list(RenderBuffer& buffer, std::size_t offset, const Json& samples);
Bytes sample_list_bytes(const Json& samples);

}  // namespace qv::psd
