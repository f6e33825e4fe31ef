#pragma once
#include <cstdint>
#include <span>

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/json.hpp"

namespace qv::psd {

// Channel image data: compression 0 raw samples, 1 PackBits after a table of
// per-row byte counts (16-bit, 32-bit in PSB files). Of 16-bit samples the high
// byte is kept. A compression above 3 is logged "unknown compression: N" and
// read as raw; 2 and 3 (deflate) are refused. Errors say "psd-channel: ...".
//
// Reads width × height 8-bit samples from the reader's position, which ends
// after the data.
Bytes read_channel(ByteReader& reader, bool is_psb, int depth, std::uint32_t width,
                   std::uint32_t height, int compression);

// The same over a byte array from `position`.
Bytes decompress_channel(bool is_psb, int depth, std::span<const std::uint8_t> bytes,
                         std::uint32_t width, std::uint32_t height, std::size_t position,
                         int compression);

// Writes an 8-bit channel: compression 0 raw, 1 the row-count table and PackBits rows.
void write_channel(ByteWriter& writer, bool is_psb, std::span<const std::uint8_t> channel,
                   std::uint32_t width, std::uint32_t height, int compression);

// An 8-bit channel as pattern and sample records hold it: 32-bit depth 8, the
// rect, 16-bit depth 8, compression 1 and the PackBits rows.
void write_channel_array(ByteWriter& writer, const Rect& rect, std::span<const std::uint8_t> channel);

// The bytes write_channel writes, alone.
Bytes compress_channel(bool is_psb, std::span<const std::uint8_t> channel, std::uint32_t width,
                       std::uint32_t height, int compression);

}  // namespace qv::psd
