#pragma once
// The JPEG decoder: baseline, extended and progressive Huffman-coded frames of
// 8-bit samples, grey, YCbCr, RGB, CMYK and YCCK, any sampling factors whose
// ratios are whole numbers, restart intervals. Every read is bounds-checked:
// entropy-coded data that runs out, or meets a marker early, reads as zero
// bits, so a damaged scan decodes to something rather than past its input.
#include <cstdint>
#include <span>

#include "codecs/raster_image.hpp"

namespace qv::codecs {

// The stored image as opaque RGBA, rows as stored (no Exif turn) and no
// resolution. Throws qv::Error "JPEG: ..." for a file it cannot decode, and
// "low_ram" when its pixels do not fit.
RasterImage decode_jpeg_pixels(std::span<const std::uint8_t> bytes);

// Band `index` of `count`: the image's rows cut into that many runs of whole
// MCU rows, so that each can be decoded on its own (by another engine); the
// later bands are shorter, since each first reads through those before it.
struct JpegBand {
  std::uint32_t index = 0;
  std::uint32_t count = 1;
};

// How many bands the file can be cut into: its MCU rows when it is a
// sequential frame whose first scan holds every component (of two or more),
// else 1; also 1 for what the decoder would refuse, which it reports itself.
std::uint32_t jpeg_band_limit(std::span<const std::uint8_t> bytes);

// Where a band's rows lie: from `top` on, of an image `height` rows tall.
struct JpegBandRows {
  std::uint32_t top = 0;
  std::uint32_t height = 0;
};

// The band's rows of decode_jpeg_pixels, byte for byte the same; for a file
// jpeg_band_limit does not allow `band.count` for, throws qv::Error "JPEG:
// the file cannot be decoded in bands". A band reads the file up to its rows,
// so the last takes longest.
RasterImage decode_jpeg_pixel_band(std::span<const std::uint8_t> bytes, JpegBand band, JpegBandRows* rows);

}  // namespace qv::codecs
