#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "codecs/raster_image.hpp"
#include "core/json.hpp"

namespace qv::codecs {

// Baseline and progressive JPEG (grey, colour, CMYK) as opaque RGBA, turned
// upright by its Exif orientation; the resolution from its JFIF header or,
// without one, its Exif. Throws qv::Error "JPEG: ...".
RasterImage decode_jpeg(std::span<const std::uint8_t> bytes);

// How many bands of rows a JPEG can be decoded in side by side, each by
// decode_jpeg_band on an engine of its own: at most `wanted`, and 1 when the
// file cannot be cut (a progressive or grey frame, a picture its Exif turns,
// fewer rows than bands).
std::uint32_t jpeg_band_count(std::span<const std::uint8_t> bytes, std::uint32_t wanted);

// Band `index` of `count` of decode_jpeg's picture (`count` as
// jpeg_band_count allowed): its rows from `top` on, and the picture's height.
struct RasterBand {
  RasterImage image;
  std::uint32_t top = 0;
  std::uint32_t height = 0;
};
RasterBand decode_jpeg_band(std::span<const std::uint8_t> bytes, std::uint32_t index, std::uint32_t count);

// The size the frame header gives (as stored, before any Exif turn), found by
// walking the segments before it; nothing when the data ends first, the frame
// leaves its height to later, or the frame is of a kind the decoder refuses.
std::optional<RasterHeader> read_jpeg_header(std::span<const std::uint8_t> bytes);

// JPEG of width × height RGBA pixels at quality 0 to 100 (0 is taken as 1, the
// lowest); transparent parts are laid over white, as on paper.
Bytes encode_jpeg(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, int quality);

}  // namespace qv::codecs
