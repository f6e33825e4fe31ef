#include "codecs/jpeg_codec.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "codecs/exif.hpp"
#include "codecs/jpeg_decoder.hpp"
#include "codecs/stb_backend.hpp"
#include "core/error.hpp"
#include "pdf/jpeg_frame.hpp"

namespace qv::codecs {
namespace {

// What the segments before the first scan say.
struct JpegLayout {
  double jfif_dpi = 0;
  ExifFacts exif;
};

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

bool starts_with(std::span<const std::uint8_t> b, std::string_view prefix) {
  return b.size() >= prefix.size() && std::memcmp(b.data(), prefix.data(), prefix.size()) == 0;
}

// Walks the segments before the first scan, where the JFIF and Exif facts are.
JpegLayout read_layout(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) throw Error("JPEG: not a JPEG file");
  JpegLayout layout;
  std::size_t pos = 2;
  const std::size_t n = bytes.size();
  while (pos < n) {
    if (bytes[pos] != 0xFF) {  // stray bytes, which the decoder skips too
      ++pos;
      continue;
    }
    while (pos < n && bytes[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) break;
    const std::uint8_t marker = bytes[pos++];
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (marker == 0xD9 || pos + 2 > n) break;
    const std::size_t length = be16(bytes, pos);
    if (length < 2) break;
    if (marker == 0xDA) break;
    const auto segment = bytes.subspan(pos + 2, std::min(length, n - pos) - 2);
    if (marker == 0xE0 && starts_with(segment, {"JFIF\0", 5}) && segment.size() >= 10) {
      // Units 1: dots per inch; 2: per centimetre; 0: only the aspect.
      const int units = segment[7];
      const double density = be16(segment, 8);
      if (units == 1) layout.jfif_dpi = density;
      else if (units == 2) layout.jfif_dpi = std::round(density * 2.54 * 10) / 10;
    } else if (marker == 0xE1 && starts_with(segment, {"Exif\0\0", 6})) {
      layout.exif = read_exif(segment.subspan(6));
    }
    if (length > n - pos) break;
    pos += length;
  }
  return layout;
}

// Turns the stored image upright. Each Exif orientation maps a stored pixel
// (x, y) to x' = ax·x + bx·y + cx, y' = ay·x + by·y + cy; walking the stored
// rows then steps through the upright image by fixed index increments.
RasterImage orient(RasterImage stored, int orientation) {
  if (orientation <= 1 || orientation > 8) return stored;
  const std::int64_t w = stored.width, h = stored.height;
  struct Map {
    int ax, bx, ay, by;
    std::int64_t cx, cy;
  };
  const Map maps[9] = {{},
                       {1, 0, 0, 1, 0, 0},
                       {-1, 0, 0, 1, w - 1, 0},
                       {-1, 0, 0, -1, w - 1, h - 1},
                       {1, 0, 0, -1, 0, h - 1},
                       {0, 1, 1, 0, 0, 0},
                       {0, -1, 1, 0, h - 1, 0},
                       {0, -1, -1, 0, h - 1, w - 1},
                       {0, 1, -1, 0, 0, w - 1}};
  const Map& m = maps[orientation];
  const bool turned = orientation >= 5;
  const std::int64_t out_w = turned ? h : w;
  RasterImage upright;
  upright.width = static_cast<std::uint32_t>(out_w);
  upright.height = static_cast<std::uint32_t>(turned ? w : h);
  upright.dpi = stored.dpi;
  upright.rgba = PixelBuffer::allocate(stored.rgba.size());
  const std::int64_t step_x = m.ax + m.ay * out_w;
  const std::int64_t step_y = m.bx + m.by * out_w;
  const std::uint8_t* src = stored.rgba.data();
  std::uint8_t* dst = upright.rgba.data();
  std::int64_t row_start = m.cy * out_w + m.cx;
  for (std::int64_t y = 0; y < h; ++y, row_start += step_y) {
    std::int64_t at = row_start;
    for (std::int64_t x = 0; x < w; ++x, at += step_x, src += 4) std::memcpy(dst + at * 4, src, 4);
  }
  return upright;
}

// Orientations 2 to 8 turn or mirror the stored rows.
bool turns(const ExifFacts& exif) { return exif.orientation > 1 && exif.orientation <= 8; }

}  // namespace

std::optional<RasterHeader> read_jpeg_header(std::span<const std::uint8_t> bytes) {
  try {
    const pdf::JpegFrame frame = pdf::read_jpeg_frame(bytes);
    if (frame.height == 0) return std::nullopt;
    return RasterHeader{frame.width, frame.height};
  } catch (const Error&) {
    return std::nullopt;
  }
}

RasterImage decode_jpeg(std::span<const std::uint8_t> bytes) {
  const JpegLayout layout = read_layout(bytes);
  RasterImage image = decode_jpeg_pixels(bytes);
  image.dpi = layout.jfif_dpi > 0 ? layout.jfif_dpi : layout.exif.dpi;
  return orient(std::move(image), layout.exif.orientation);
}

std::uint32_t jpeg_band_count(std::span<const std::uint8_t> bytes, std::uint32_t wanted) {
  try {
    if (turns(read_layout(bytes).exif)) return 1;
  } catch (const Error&) {
    return 1;
  }
  return std::max<std::uint32_t>(1, std::min(wanted, jpeg_band_limit(bytes)));
}

RasterBand decode_jpeg_band(std::span<const std::uint8_t> bytes, std::uint32_t index, std::uint32_t count) {
  const JpegLayout layout = read_layout(bytes);
  if (turns(layout.exif)) throw Error("JPEG: the file cannot be decoded in bands");
  JpegBandRows rows;
  RasterBand band;
  band.image = decode_jpeg_pixel_band(bytes, {index, count}, &rows);
  band.image.dpi = layout.jfif_dpi > 0 ? layout.jfif_dpi : layout.exif.dpi;
  band.top = rows.top;
  band.height = rows.height;
  return band;
}

Bytes encode_jpeg(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, int quality) {
  check_encoder_input("JPEG", rgba, width, height);
  const int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
  const std::size_t count = std::size_t{width} * height;
  PixelBuffer rgb = PixelBuffer::allocate(count * 3);
  std::uint8_t* dst = rgb.data();
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      // Over white: v·a + 255·(255 − a), divided by 255 and rounded.
      const unsigned v = rgba[i * 4 + c] * a + 255 * (255 - a);
      dst[i * 3 + c] = static_cast<std::uint8_t>((v + 127) / 255);
    }
  }
  return stb::write_jpeg(dst, width, height, q);
}

}  // namespace qv::codecs
