#pragma once
// The coding library behind the PNG codec and the JPEG encoder (JPEG files
// are decoded by jpeg_decoder). Only stb_backend.cpp sees its headers; the
// codecs see plain values.
#include <cstdint>
#include <optional>
#include <span>

#include "codecs/raster_image.hpp"
#include "core/json.hpp"

namespace qv::codecs::stb {

struct Info {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool sixteen_bit = false;
};

// The size the header gives, or nothing when the library does not recognise it.
std::optional<Info> info(std::span<const std::uint8_t> data);

// RGBA, 8 bits a sample, straight alpha; 16-bit samples are rounded to 8 bits.
// The image names no resolution; the codecs read that themselves.
// Throws qv::Error "<format>: <the library's reason>", or "low_ram".
RasterImage decode_rgba(std::span<const std::uint8_t> data, const char* format, const Info& info);

// components 3 (RGB) or 4 (RGBA); rows are width × components bytes.
Bytes write_png(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int components);
// RGB rows; quality 1 to 100.
Bytes write_jpeg(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, int quality);

}  // namespace qv::codecs::stb
