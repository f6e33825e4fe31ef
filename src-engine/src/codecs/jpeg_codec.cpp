#include "codecs/jpeg_codec.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "codecs/exif.hpp"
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

// Which coding tables the file has defined so far. The decoder keeps its
// tables in memory it never clears, so a scan that uses a table the file
// never defined would read whatever was there before, out of bounds too.
struct DefinedTables {
  bool dc[4] = {};
  bool ac[4] = {};
  bool quant[4] = {};
  bool progressive = false;
  bool have_frame = false;
  // Frame components: id and quantisation table.
  std::uint8_t ids[4] = {};
  std::uint8_t quant_of[4] = {};
  int components = 0;
};

// The Huffman table segment of `declared` bytes at the start of `data` (the
// rest of the file: the decoder reads on past a short segment, and zeros past
// the end of the file). Each table's code counts may name at most 256
// symbols; the decoder's tables hold no more and it does not check, so a
// larger sum is refused here.
void read_huffman_tables(std::span<const std::uint8_t> data, std::size_t declared, DefinedTables& tables) {
  std::size_t at = 0;
  const auto next = [&] { return at < data.size() ? data[at++] : (++at, std::uint8_t{0}); };
  std::int64_t left = std::int64_t(declared) - 2;
  while (left > 0) {
    const std::uint8_t kind = next();
    const int table_class = kind >> 4, slot = kind & 15;
    if (table_class > 1 || slot > 3) return;  // the decoder rejects it itself
    int symbols = 0;
    for (int i = 0; i < 16; ++i) symbols += next();
    if (symbols > 256) throw Error("JPEG: bad Huffman table");
    (table_class == 0 ? tables.dc : tables.ac)[slot] = true;
    at += symbols;
    left -= 17 + symbols;
  }
}

void read_quantisation_tables(std::span<const std::uint8_t> segment, DefinedTables& tables) {
  std::size_t at = 0;
  while (at < segment.size()) {
    const int precision = segment[at] >> 4, slot = segment[at] & 15;
    if (precision > 1 || slot > 3) return;
    tables.quant[slot] = true;
    at += 1 + (precision ? 128 : 64);
  }
}

void read_frame(std::uint8_t marker, std::span<const std::uint8_t> segment, DefinedTables& tables) {
  if (tables.have_frame || segment.size() < 6) return;
  tables.have_frame = true;
  tables.progressive = marker == 0xC2;
  const int count = segment[5];
  if (count > 4 || segment.size() < 6 + std::size_t(count) * 3) return;  // the decoder rejects it
  tables.components = count;
  for (int i = 0; i < count; ++i) {
    tables.ids[i] = segment[6 + i * 3];
    tables.quant_of[i] = segment[8 + i * 3] & 3;
  }
}

// Every component of the scan must find the tables the decoder will use:
// its quantisation table, and the Huffman tables its kind of scan reads.
void check_scan(std::span<const std::uint8_t> segment, const DefinedTables& tables) {
  if (segment.empty()) return;
  const std::size_t count = segment[0];
  if (segment.size() != 4 + count * 2) return;  // the decoder rejects the length itself
  const int spectral_start = segment[1 + count * 2];
  const int approximation_high = segment[3 + count * 2] >> 4;
  const bool uses_dc = !tables.progressive || (spectral_start == 0 && approximation_high == 0);
  const bool uses_ac = !tables.progressive || spectral_start > 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t id = segment[1 + i * 2];
    const int dc = segment[2 + i * 2] >> 4, ac = segment[2 + i * 2] & 15;
    int component = 0;
    while (component < tables.components && tables.ids[component] != id) ++component;
    if (component == tables.components || dc > 3 || ac > 3) return;  // the decoder rejects these
    if ((uses_dc && !tables.dc[dc]) || (uses_ac && !tables.ac[ac]) || !tables.quant[tables.quant_of[component]])
      throw Error("JPEG: a scan uses a table the file does not define");
  }
}

// Walks every marker the decoder will meet: the segments before the first
// scan (where the JFIF and Exif facts are), each scan's entropy-coded data
// (up to the next marker that is not a restart or a stuffed byte), and the
// segments between scans, checking the coding tables on the way.
JpegLayout read_layout(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8) throw Error("JPEG: not a JPEG file");
  JpegLayout layout;
  DefinedTables tables;
  bool before_scan = true;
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
    const auto segment = bytes.subspan(pos + 2, std::min(length, n - pos) - 2);
    // The decoder reads a table's counts whatever the segment length says.
    if (marker == 0xC4) read_huffman_tables(bytes.subspan(pos + 2), length, tables);
    else if (marker == 0xDB) read_quantisation_tables(segment, tables);
    else if (marker >= 0xC0 && marker <= 0xC2) read_frame(marker, segment, tables);
    else if (marker == 0xDA) check_scan(segment, tables);
    if (before_scan && marker == 0xE0 && starts_with(segment, {"JFIF\0", 5}) && segment.size() >= 10) {
      // Units 1: dots per inch; 2: per centimetre; 0: only the aspect.
      const int units = segment[7];
      const double density = be16(segment, 8);
      if (units == 1) layout.jfif_dpi = density;
      else if (units == 2) layout.jfif_dpi = std::round(density * 2.54 * 10) / 10;
    } else if (before_scan && marker == 0xE1 && starts_with(segment, {"Exif\0\0", 6})) {
      layout.exif = read_exif(segment.subspan(6));
    }
    if (length > n - pos) break;
    pos += length;
    if (marker != 0xDA) continue;
    before_scan = false;
    while (pos + 1 < n) {
      if (bytes[pos] == 0xFF) {
        const std::uint8_t next = bytes[pos + 1];
        if (next == 0xFF) {
          ++pos;
          continue;
        }
        if (next != 0x00 && (next < 0xD0 || next > 0xD7)) break;
      }
      ++pos;
    }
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
  const std::optional<stb::Info> info = stb::info(bytes);
  if (!info) throw Error("JPEG: the header is damaged or the coding is not supported");
  check_image_size("JPEG", info->width, info->height);
  // A coded 8 × 8 block takes at least a bit or two, so a file can hold at
  // most a few hundred pixels a byte; more means the data is missing, and
  // nothing is allocated for it.
  if (std::uint64_t{info->width} * info->height > std::uint64_t{bytes.size()} * 1024)
    throw Error("JPEG: the image data is incomplete");
  RasterImage image = stb::decode_rgba(bytes, "JPEG", *info);
  image.dpi = layout.jfif_dpi > 0 ? layout.jfif_dpi : layout.exif.dpi;
  return orient(std::move(image), layout.exif.orientation);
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
