#include "codecs/png_codec.hpp"

#include <cmath>
#include <optional>

#include "bytes/reader.hpp"
#include "codecs/stb_backend.hpp"
#include "core/error.hpp"

namespace qv::codecs {
namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// What the chunks say before any pixel is decoded.
struct PngLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 0;
  std::uint8_t colour_type = 0;
  std::uint64_t idat_bytes = 0;
  double dpi = 0;
};

std::uint32_t chunk_type(std::string_view four) {
  return std::uint32_t(std::uint8_t(four[0])) << 24 | std::uint32_t(std::uint8_t(four[1])) << 16 |
         std::uint32_t(std::uint8_t(four[2])) << 8 | std::uint8_t(four[3]);
}

int samples_per_pixel(std::uint8_t colour_type) {
  switch (colour_type) {
    case 0: return 1;  // grey
    case 2: return 3;  // RGB
    case 3: return 1;  // palette index
    case 4: return 2;  // grey and alpha
    case 6: return 4;  // RGBA
    default: throw Error("PNG: unknown colour type " + std::to_string(colour_type));
  }
}

// Walks the chunks up to IEND or the end of the data.
PngLayout read_layout(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin()))
    throw Error("PNG: not a PNG file");
  ByteReader r(bytes, "PNG", 8);
  PngLayout layout;
  bool first = true;
  while (r.remaining() >= 8) {
    const std::uint32_t length = r.u32();
    const std::uint32_t type = r.u32();
    if (length > 0x7FFFFFFFu) throw Error("PNG: bad chunk length");
    if (first && (type != chunk_type("IHDR") || length < 13)) throw Error("PNG: the header chunk is missing");
    first = false;
    // The decoder would size its buffer by the claimed length before finding
    // the bytes missing, so a cut-off file fails here.
    if (r.remaining() < length) throw Error("PNG: the file is truncated");
    const std::size_t data = r.pos();
    if (type == chunk_type("IHDR")) {
      layout.width = r.u32();
      layout.height = r.u32();
      layout.bit_depth = r.u8();
      layout.colour_type = r.u8();
    } else if (type == chunk_type("IDAT")) {
      layout.idat_bytes += length;
    } else if (type == chunk_type("pHYs") && length >= 9) {
      const std::uint32_t per_unit_x = r.u32();
      r.u32();
      // Unit 1 is the metre; unit 0 gives only the pixels' aspect.
      if (r.u8() == 1) layout.dpi = std::round(per_unit_x * 0.0254 * 10) / 10;
    } else if (type == chunk_type("IEND")) {
      break;
    }
    r.seek(data);
    r.skip(length);
    if (r.remaining() < 4) break;
    r.skip(4);  // CRC
  }
  if (first) throw Error("PNG: the header chunk is missing");
  return layout;
}

}  // namespace

std::optional<RasterHeader> read_png_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin())) return std::nullopt;
  ByteReader r(bytes, "PNG", 8);
  if (r.u32() < 13 || r.u32() != chunk_type("IHDR")) return std::nullopt;
  const std::uint32_t width = r.u32();
  return RasterHeader{width, r.u32()};
}

RasterImage decode_png(std::span<const std::uint8_t> bytes) {
  const PngLayout layout = read_layout(bytes);
  check_image_size("PNG", layout.width, layout.height);
  const std::uint64_t pixels = std::uint64_t{layout.width} * layout.height;
  // Deflate expands at most 1032-fold, so image data shorter than that bound
  // cannot hold the image, and nothing is allocated for it.
  const std::uint64_t least_raw_bytes = pixels * samples_per_pixel(layout.colour_type) * layout.bit_depth / 8;
  if (least_raw_bytes > layout.idat_bytes * 1032 + 1024) throw Error("PNG: the image data is incomplete");
  const std::optional<stb::Info> info = stb::info(bytes);
  if (!info) throw Error("PNG: the header is damaged");
  RasterImage image = stb::decode_rgba(bytes, "PNG", *info);
  image.dpi = layout.dpi;
  return image;
}

Bytes encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  check_encoder_input("PNG", rgba, width, height);
  const std::size_t count = std::size_t{width} * height;
  bool opaque = true;
  for (std::size_t i = 0; i < count && opaque; ++i) opaque = rgba[i * 4 + 3] == 255;
  if (!opaque) return stb::write_png(rgba.data(), width, height, 4);
  PixelBuffer rgb = PixelBuffer::allocate(count * 3);
  std::uint8_t* dst = rgb.data();
  for (std::size_t i = 0; i < count; ++i) {
    dst[i * 3] = rgba[i * 4];
    dst[i * 3 + 1] = rgba[i * 4 + 1];
    dst[i * 3 + 2] = rgba[i * 4 + 2];
  }
  return stb::write_png(dst, width, height, 3);
}

}  // namespace qv::codecs
