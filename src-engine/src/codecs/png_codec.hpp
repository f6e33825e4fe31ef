#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "codecs/raster_image.hpp"
#include "core/json.hpp"

namespace qv::codecs {

// Any PNG (every colour type and bit depth, palettes with transparency,
// interlacing) as RGBA with straight alpha, exactly as stored at 8 bits and
// rounded from 16; the resolution from its pHYs chunk. Throws qv::Error
// "PNG: ..." for data that is not a complete PNG.
RasterImage decode_png(std::span<const std::uint8_t> bytes);

// The size the header chunk gives, from the file's first 24 bytes; nothing
// when they are not a PNG's start.
std::optional<RasterHeader> read_png_header(std::span<const std::uint8_t> bytes);

// Lossless PNG of width × height RGBA pixels; written as RGB when every pixel
// is opaque.
Bytes encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);

}  // namespace qv::codecs
