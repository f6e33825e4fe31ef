#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

namespace qv::codecs {

// Pixel memory a decoder hands out: a block from malloc, as the image library
// returns it, so a decoded image is never copied just to change its owner.
class PixelBuffer {
 public:
  PixelBuffer() = default;
  // Takes ownership of a malloc'd block.
  static PixelBuffer adopt(std::uint8_t* data, std::size_t size);
  // Uninitialised bytes; when memory runs out it alerts "Not enough RAM! (need
  // N MB)" and throws qv::Error "low_ram", as every pixel allocation does.
  static PixelBuffer allocate(std::size_t size);

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t, Free> data_;
  std::size_t size_ = 0;
};

// Alerts "Not enough RAM! (need N MB)" and throws qv::Error "low_ram".
[[noreturn]] void out_of_memory(std::size_t byte_length);

// One decoded raster: RGBA bytes with straight alpha, rows top to bottom.
struct RasterImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Pixels per inch from the file, 0 when it names none.
  double dpi = 0;
  PixelBuffer rgba;
};

// The largest image a decoder accepts: 2^28 pixels (1 GiB of RGBA), well
// inside the 4 GiB the page's engine can address with room for the decoder's
// own working memory.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 28;

// The size a PNG or JPEG header gives (as stored, before any Exif turn),
// read without decoding and whatever the size; nothing when the data does not
// start like either or ends before the size.
struct RasterHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<RasterHeader> read_raster_header(std::span<const std::uint8_t> bytes);

// Throws qv::Error "<format>: ..." unless width × height is a size the codecs
// take: both sides at least 1 and the area at most kMaxPixels.
void check_image_size(const char* format, std::uint64_t width, std::uint64_t height);
// The same, and that rgba holds width × height × 4 bytes.
void check_encoder_input(const char* format, std::span<const std::uint8_t> rgba, std::uint32_t width,
                         std::uint32_t height);

}  // namespace qv::codecs
