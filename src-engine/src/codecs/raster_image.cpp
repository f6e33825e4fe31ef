#include <string>

#include "codecs/raster_image.hpp"
#include "codecs/jpeg_codec.hpp"
#include "codecs/png_codec.hpp"
#include "core/error.hpp"
#include "core/notice.hpp"

namespace qv::codecs {

void out_of_memory(std::size_t byte_length) {
  const std::size_t mb = byte_length / (1024 * 1024) + (byte_length % (1024 * 1024) != 0);
  alert("Not enough RAM! (need " + std::to_string(mb) + " MB)");
  throw Error("low_ram");
}

PixelBuffer PixelBuffer::adopt(std::uint8_t* data, std::size_t size) {
  PixelBuffer b;
  b.data_.reset(data);
  b.size_ = data ? size : 0;
  return b;
}

PixelBuffer PixelBuffer::allocate(std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (!p) out_of_memory(size);
  return adopt(p, size);
}

std::optional<RasterHeader> read_raster_header(std::span<const std::uint8_t> bytes) {
  if (std::optional<RasterHeader> png = read_png_header(bytes)) return png;
  return read_jpeg_header(bytes);
}

void check_image_size(const char* format, std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0) throw Error(std::string(format) + ": the image is empty");
  // Each side stays below 2^28 too, so the product cannot overflow.
  if (width > kMaxPixels || height > kMaxPixels || width * height > kMaxPixels)
    throw Error(std::string(format) + ": the image is too large (" + std::to_string(width) + " x " +
                std::to_string(height) + ")");
}

void check_encoder_input(const char* format, std::span<const std::uint8_t> rgba, std::uint32_t width,
                         std::uint32_t height) {
  check_image_size(format, width, height);
  if (rgba.size() < std::size_t{width} * height * 4)
    throw Error(std::string(format) + ": the pixel buffer is smaller than " + std::to_string(width) + " x " +
                std::to_string(height) + " RGBA pixels");
}

}  // namespace qv::codecs
