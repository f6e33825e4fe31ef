#include <gtest/gtest.h>

#include <random>

#include "codecs/format_detect.hpp"
#include "codecs/jpeg_codec.hpp"
#include "codecs/png_codec.hpp"
#include "core/error.hpp"
#include "test_support.hpp"

namespace qv::codecs {
namespace {

using test::Fixture;

// PNG files written by hand, with stored (uncompressed) deflate blocks, so the
// fixtures do not depend on any PNG writer.
std::uint32_t crc32(const Bytes& b) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::uint8_t byte : b) {
    c ^= byte;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

Bytes zlib_stored(const Bytes& raw) {
  Bytes out{0x78, 0x01};
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    out.push_back(pos + n == raw.size() ? 1 : 0);
    out.insert(out.end(), {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(~n), std::uint8_t(~n >> 8)});
    out.insert(out.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return Fixture().raw(out).u32(b << 16 | a);
}

Bytes chunk(std::string_view type, const Bytes& data) {
  const Bytes typed = Fixture().ascii(type).raw(data);
  return Fixture().u32(std::uint32_t(data.size())).raw(typed).u32(crc32(typed));
}

struct PngSpec {
  std::uint32_t width, height;
  std::uint8_t depth, colour;
  Bytes scanlines;  // filter byte 0 and the samples, row by row (pass by pass when interlaced)
  std::vector<Bytes> before_data = {};
  std::uint8_t interlace = 0;
};

Bytes png(const PngSpec& s) {
  Fixture f;
  f.raw({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  f.raw(chunk("IHDR", Fixture().u32(s.width).u32(s.height).u8(s.depth).u8(s.colour).u8(0).u8(0).u8(s.interlace)));
  for (const Bytes& c : s.before_data) f.raw(c);
  f.raw(chunk("IDAT", zlib_stored(s.scanlines)));
  f.raw(chunk("IEND", {}));
  return f;
}

Bytes pixels(const RasterImage& image) { return Bytes(image.rgba.bytes().begin(), image.rgba.bytes().end()); }

TEST(PngDecode, EveryColourTypeBecomesStraightRgba) {
  const Bytes palette = chunk("PLTE", {10, 20, 30, 200, 100, 50});
  const Bytes trns = chunk("tRNS", {128});
  struct Case {
    const char* what;
    PngSpec spec;
    Bytes rgba;
  } cases[] = {
      {"RGBA, semi-transparent", {2, 1, 8, 6, {0, 255, 0, 0, 1, 9, 8, 7, 254}}, {255, 0, 0, 1, 9, 8, 7, 254}},
      {"RGB", {2, 1, 8, 2, {0, 1, 2, 3, 4, 5, 6}}, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"grey", {2, 1, 8, 0, {0, 0, 77}}, {0, 0, 0, 255, 77, 77, 77, 255}},
      {"grey and alpha", {1, 1, 8, 4, {0, 90, 33}}, {90, 90, 90, 33}},
      {"1-bit grey", {3, 1, 1, 0, {0, 0b10100000}}, {255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}},
      {"palette with transparency", {2, 1, 8, 3, {0, 0, 1}, {palette, trns}}, {10, 20, 30, 128, 200, 100, 50, 255}},
      // 0x00FF is nearer 1 than 0 at 8 bits; dropping the low byte would give 0.
      {"16-bit RGB, rounded",
       {1, 1, 16, 2, {0, 0x00, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
       {1, 127, 255, 255}},
      {"a filtered row (Sub)", {3, 1, 8, 0, {1, 10, 5, 5}}, {10, 10, 10, 255, 15, 15, 15, 255, 20, 20, 20, 255}},
  };
  for (const Case& c : cases) {
    const RasterImage image = decode_png(png(c.spec));
    EXPECT_EQ(image.width, c.spec.width) << c.what;
    EXPECT_EQ(image.height, c.spec.height) << c.what;
    EXPECT_EQ(pixels(image), c.rgba) << c.what;
  }
}

TEST(PngDecode, InterlacedImagesAreReassembled) {
  // A 3 × 3 grey image whose pixel values are their positions 0 to 8, stored
  // in the seven Adam7 passes: (0,0); (2,0); (0,2) (2,2); (1,0) (1,2);
  // (0,1) (1,1) (2,1). Passes 2 and 3 are empty at this size.
  const Bytes passes = {0, 0, /**/ 0, 2, /**/ 0, 6, 8, /**/ 0, 1, 0, 7, /**/ 0, 3, 4, 5};
  const RasterImage image = decode_png(png({3, 3, 8, 0, passes, {}, 1}));
  Bytes grey;
  for (std::size_t i = 0; i < 9; ++i) grey.push_back(image.rgba.data()[i * 4]);
  EXPECT_EQ(grey, (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(PngDecode, ResolutionComesFromPhysInPixelsPerMetre) {
  const auto with_phys = [](std::uint32_t per_metre, std::uint8_t unit) {
    return decode_png(png({1, 1, 8, 0, {0, 0}, {chunk("pHYs", Fixture().u32(per_metre).u32(per_metre).u8(unit))}})).dpi;
  };
  EXPECT_EQ(with_phys(2835, 1), 72.0);
  EXPECT_EQ(with_phys(11811, 1), 300.0);
  EXPECT_EQ(with_phys(5000, 0), 0.0);  // an aspect ratio, not a size
  EXPECT_EQ(decode_png(png({1, 1, 8, 0, {0, 0}})).dpi, 0.0);
}

TEST(PngDecode, DamagedFilesFailWithAPngError) {
  const Bytes good = png({4, 4, 8, 6, Bytes(4 * (1 + 16), 0)});
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"another format", Fixture().ascii("GIF89a").zeros(20)},
      {"cut inside the image data", Bytes(good.begin(), good.begin() + good.size() / 2 + 10)},
      {"cut after the header", Bytes(good.begin(), good.begin() + 33)},
      {"no header chunk", Fixture().raw(Bytes(good.begin(), good.begin() + 8)).raw(chunk("IEND", {}))},
      {"rows missing", png({4, 4, 8, 6, Bytes(2 * (1 + 16), 0)})},
      {"zero width", png({0, 4, 8, 6, Bytes(4, 0)})},
      {"unknown colour type", png({1, 1, 8, 5, {0, 0}})},
  };
  for (const Case& c : cases) {
    try {
      decode_png(c.bytes);
      ADD_FAILURE() << c.what << " decoded";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("PNG: ", 0), 0u) << c.what << ": " << e.what();
    }
  }
}

TEST(PngDecode, AHugeSizeInATinyFileIsRefusedBeforeAnyAllocation) {
  const auto failure = [](const Bytes& file) {
    try {
      decode_png(file);
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("decoded");
  };
  // 16,000 × 16,000 RGBA would need 1 GB; the data could fill about 1 MB.
  EXPECT_EQ(failure(png({16000, 16000, 8, 6, Bytes(1000, 0)})), "PNG: the image data is incomplete");
  // An image data chunk claiming 1.6 GB in a file of a few hundred bytes.
  const Bytes small = png({4, 4, 8, 6, Bytes(4 * (1 + 16), 0)});
  Bytes claims_more(small.begin(), small.end() - 12);  // without IEND
  claims_more.insert(claims_more.end(), {0x60, 0, 0, 0, 'I', 'D', 'A', 'T', 1, 2, 3});
  EXPECT_EQ(failure(claims_more), "PNG: the file is truncated");
  // Beyond 2^28 pixels whatever the data.
  EXPECT_EQ(failure(png({1u << 15, 1u << 14, 8, 0, Bytes(10, 0)})), "PNG: the image is too large (32768 x 16384)");
}

TEST(RasterHeader, GivesTheSizeWithoutDecodingFromTheFilesStart) {
  // Far too large to decode, and with too little data: the header is enough.
  const auto huge = read_raster_header(png({30000, 30000, 8, 0, Bytes(10, 0)}));
  ASSERT_TRUE(huge);
  EXPECT_EQ(std::make_pair(huge->width, huge->height), std::make_pair(30000u, 30000u));
  const Bytes jpeg = encode_jpeg(Bytes(40 * 24 * 4, 200), 40, 24, 80);
  const auto from_start = read_raster_header(std::span(jpeg).first(jpeg.size() / 2));
  ASSERT_TRUE(from_start);
  EXPECT_EQ(std::make_pair(from_start->width, from_start->height), std::make_pair(40u, 24u));
  // A JPEG frame header of 60000 × 50000 behind a comment segment.
  const Bytes big = Fixture().raw({0xFF, 0xD8, 0xFF, 0xFE, 0, 4, 'h', 'i'}).raw({0xFF, 0xC2, 0, 11, 8}).u16(50000).u16(60000).raw({1, 1, 0x11, 0});
  const auto far = read_raster_header(big);
  ASSERT_TRUE(far);
  EXPECT_EQ(std::make_pair(far->width, far->height), std::make_pair(60000u, 50000u));
  EXPECT_FALSE(read_raster_header(Bytes{'8', 'B', 'G', 'R', 0, 5}));
  EXPECT_FALSE(read_raster_header(std::span(jpeg).first(4)));
}

TEST(FormatDetect, RasterSignaturesNeedOnlyTheFirstBytes) {
  const Bytes file = png({2, 2, 8, 0, Bytes(2 * 3, 0)});
  EXPECT_EQ(detect_raster_format(std::span(file).first(kRasterSignatureBytes)), "png");
  EXPECT_EQ(detect_raster_format(Bytes{0xFF, 0xD8, 0xFF, 0xE0}), "jpg");
  // Preset libraries are not raster formats, whatever detect_format says of them.
  const Bytes gradients{'8', 'B', 'G', 'R', 0, 5};
  EXPECT_EQ(detect_format(gradients), "grd");
  EXPECT_FALSE(detect_raster_format(gradients));
}

TEST(PngEncode, RoundTripIsLosslessAndOpaqueImagesDropAlpha) {
  std::mt19937 rng(7);
  Bytes translucent(37 * 23 * 4);
  for (auto& b : translucent) b = std::uint8_t(rng());
  Bytes opaque = translucent;
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;

  const Bytes a = encode_png(translucent, 37, 23);
  const Bytes b = encode_png(opaque, 37, 23);
  EXPECT_EQ(a[25], 6) << "colour type RGBA";
  EXPECT_EQ(b[25], 2) << "colour type RGB";
  EXPECT_EQ(pixels(decode_png(a)), translucent);
  EXPECT_EQ(pixels(decode_png(b)), opaque);
  EXPECT_EQ(detect_format(a), "png");
}

TEST(PngEncode, RefusesABufferThatDoesNotHoldTheImage) {
  EXPECT_THROW(encode_png(Bytes(15), 2, 2), Error);
  EXPECT_THROW(encode_png(Bytes(16), 0, 4), Error);
  EXPECT_NO_THROW(encode_png(Bytes(16), 2, 2));
}

}  // namespace
}  // namespace qv::codecs
