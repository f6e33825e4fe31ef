#pragma once
// The JPEG decoder: baseline, extended and progressive Huffman-coded frames of
// 8-bit samples, grey, YCbCr, RGB, CMYK and YCCK, any sampling factors whose
// ratios are whole numbers, restart intervals. Every read is bounds-checked:
// entropy-coded data that runs out, or meets a marker early, reads as zero
// bits, so a damaged scan decodes to something rather than past its input.
#include <span>

#include "codecs/raster_image.hpp"

namespace qv::codecs {

// The stored image as opaque RGBA, rows as stored (no Exif turn) and no
// resolution. Throws qv::Error "JPEG: ..." for a file it cannot decode, and
// "low_ram" when its pixels do not fit.
RasterImage decode_jpeg_pixels(std::span<const std::uint8_t> bytes);

}  // namespace qv::codecs
