/*
 * Tests the JPEG codec end to end. The encoder is checked for quality-scaled quantisation,
 * closeness of the result and matting over white. The decoder is checked for Exif orientation,
 * JFIF and Exif resolution, damaged input, agreement with libjpeg, and decoding in bands. The
 * helpers below build or splice segments into the encoder's own output, so each file differs from
 * a known good one in one place. The band tests decode the same file whole and in pieces and
 * compare the results byte for byte.
 */
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "codecs/format_detect.hpp"
#include "codecs/jpeg_codec.hpp"
#include "core/error.hpp"
#include "test_support.hpp"

namespace qv::codecs {
namespace {

using test::Fixture;
using Rgb = std::array<int, 3>;

// A w × h image of four flat quadrants: top left red, top right green, bottom
// left blue, bottom right white.
constexpr Rgb kQuadrants[2][2] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};

// Picks kQuadrants[bottom half][right half] for each pixel; with an odd side the extra row or
// column goes to the bottom or right, e.g. h = 5 gives h / 2 = 2 and rows 2 to 4 are bottom.
Bytes quadrants(std::uint32_t w, std::uint32_t h) {
  Bytes rgba;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const Rgb& c = kQuadrants[y >= h / 2][x >= w / 2];
      rgba.insert(rgba.end(), {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), 255});
    }
  return rgba;
}

Rgb at(const RasterImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.rgba.data() + (std::size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2]};
}

// Compares channel by channel, not by total distance; the default of 12 leaves room for
// compression error in flat quadrants.
bool near(const Rgb& a, const Rgb& b, int tolerance = 12) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > tolerance) return false;
  return true;
}

// An APP1 Exif segment with a big-endian TIFF directory holding the given
// orientation, and a resolution in the given unit.
Bytes exif_segment(std::uint16_t orientation, std::uint32_t resolution = 0, std::uint16_t unit = 2) {
  // The TIFF header is byte order MM, the number 42 and a directory offset of 8, then a directory
  // of three entries; each entry is a tag, a type, a count and a 4-byte value, with 16-bit values
  // padded by u16(0).
  Fixture tiff;
  tiff.ascii("MM").u16(42).u32(8).u16(3);
  tiff.u16(0x0112).u16(3).u32(1).u16(orientation).u16(0);
  // The rational resolution lies outside the directory at 8 + 2 + 3 × 12 + 4 = 50: past the
  // header, the entry count, three 12-byte entries and the next-directory offset.
  tiff.u16(0x011A).u16(5).u32(1).u32(8 + 2 + 3 * 12 + 4);
  tiff.u16(0x0128).u16(3).u32(1).u16(unit).u16(0);
  // A zero next-directory offset ends the chain; the numerator is the resolution and the
  // denominator 1.
  tiff.u32(0).u32(resolution).u32(1);
  const Bytes body = Fixture().ascii({"Exif\0\0", 6}).raw(tiff);
  // The length counts its own two bytes and the body, but not the marker.
  return Fixture().u16(0xFFE1).u16(std::uint16_t(body.size() + 2)).raw(body);
}

// The encoded file with a segment put right after its JFIF header.
Bytes with_segment(const Bytes& jpeg, const Bytes& segment) {
  // Bytes 4 and 5 hold the length of the first segment after SOI; adding 4 for SOI and that
  // segment's marker gives its end, so a length of 16 puts the insert at byte 20.
  const std::size_t after_jfif = 4 + (jpeg[4] << 8 | jpeg[5]);
  Bytes out(jpeg.begin(), jpeg.begin() + after_jfif);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + after_jfif, jpeg.end());
  return out;
}

// The file without its segments of the given marker (before the scan).
Bytes without_segments(const Bytes& jpeg, std::uint8_t marker) {
  // SOI is copied as is; the walk then reads each marker and its length, which excludes the
  // marker, and stops at SOS (0xDA), so the entropy-coded data, which has no length, is copied
  // whole.
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  std::size_t pos = 2;
  while (pos + 4 <= jpeg.size() && jpeg[pos + 1] != 0xDA) {
    const std::size_t length = jpeg[pos + 2] << 8 | jpeg[pos + 3];
    if (jpeg[pos + 1] != marker) out.insert(out.end(), jpeg.begin() + pos, jpeg.begin() + pos + 2 + length);
    pos += 2 + length;
  }
  out.insert(out.end(), jpeg.begin() + pos, jpeg.end());
  return out;
}

// The first value of the first quantisation table: the DC step of luminance.
int luminance_dc_step(const Bytes& jpeg) {
  // Finds the first DQT marker; +2 and +3 hold its length and +4 the precision and table id, so +5
  // is the first value; gives -1 when there is no DQT.
  for (std::size_t i = 0; i + 5 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB) return jpeg[i + 5];
  return -1;
}

TEST(JpegEncode, QualityScalesTheQuantisationTables) {
  const Bytes image = quadrants(16, 16);
  // Luminance DC step 16 scaled by 5000/q below 50 and 200 − 2q above, clamped to 1..255.
  struct Case {
    // For q = 10, 5000 / 10 = 500 and 16 × 500 / 100 = 80; for q = 75, 200 − 150 = 50 gives 8; q =
    // 1 gives 800, clamped to 255; q = 100 gives 0, raised to 1.
    int quality, step;
  } cases[] = {{0, 255}, {1, 255}, {10, 80}, {50, 16}, {75, 8}, {100, 1}, {140, 1}};
  for (const Case& c : cases) EXPECT_EQ(luminance_dc_step(encode_jpeg(image, 16, 16, c.quality)), c.step) << c.quality;
}

TEST(JpegEncode, HigherQualityIsCloserAndLarger) {
  Bytes gradient;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) gradient.insert(gradient.end(), {std::uint8_t(x * 4), std::uint8_t(y * 5), 90, 255});
  // Encodes at the given quality, reports the file size through size, and returns the mean
  // absolute difference after decoding over all RGBA bytes, alpha included.
  const auto error_at = [&](int quality, std::size_t* size) {
    const Bytes file = encode_jpeg(gradient, 64, 48, quality);
    *size = file.size();
    const RasterImage back = decode_jpeg(file);
    double sum = 0;
    for (std::size_t i = 0; i < gradient.size(); ++i) sum += std::abs(int(back.rgba.data()[i]) - int(gradient[i]));
    return sum / gradient.size();
  };
  std::size_t low_size = 0, high_size = 0;
  const double low = error_at(5, &low_size);
  const double high = error_at(95, &high_size);
  // Quality 95 must stay within 1.5 levels on average, and quality 5 must be at least twice as far
  // off while making the smaller file.
  EXPECT_LT(high, 1.5);
  EXPECT_GT(low, high * 2);
  EXPECT_GT(high_size, low_size);
}

TEST(JpegEncode, TransparencyIsLaidOverWhite) {
  // Transparent black, half-transparent black, opaque black and opaque red; over white the first
  // three read 255, 255 × (1 − 128 / 255) = 127, and 0.
  const Bytes rgba = {0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 255, 200, 40, 40, 255};
  Bytes tile;  // each pixel repeated as an 8 × 8 block, so blocks stay flat
  for (int y = 0; y < 8; ++y)
    for (int i = 0; i < 4; ++i)
      for (int x = 0; x < 8; ++x) tile.insert(tile.end(), rgba.begin() + i * 4, rgba.begin() + i * 4 + 4);
  const RasterImage back = decode_jpeg(encode_jpeg(tile, 32, 8, 100));
  // Points 4, 12 and 20 are the centres of the first three 8-pixel blocks, away from the block
  // edges.
  EXPECT_TRUE(near(at(back, 4, 4), {255, 255, 255}, 3));
  EXPECT_TRUE(near(at(back, 12, 4), {127, 127, 127}, 3));
  EXPECT_TRUE(near(at(back, 20, 4), {0, 0, 0}, 3));
  // Alpha decodes as 255 even where the input was transparent.
  EXPECT_EQ(back.rgba.data()[3], 255);
  EXPECT_EQ(detect_format(encode_jpeg(tile, 32, 8, 50)), "jpg");
}

TEST(JpegDecode, ExifOrientationTurnsTheImageUpright) {
  // Stored at 32 × 16, so the orientations that transpose, 5 to 8, show in a decoded size of 16 ×
  // 32.
  const Bytes stored = encode_jpeg(quadrants(32, 16), 32, 16, 100);
  // For each orientation, the stored quadrant (column, row) seen in each
  // upright quadrant (column, row), read top left, top right, bottom left,
  // bottom right.
  struct Case {
    std::uint16_t orientation;
    std::uint32_t width, height;
    std::array<std::array<int, 2>, 4> seen;
  } cases[] = {
      {1, 32, 16, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}}, {2, 32, 16, {{{1, 0}, {0, 0}, {1, 1}, {0, 1}}}},
      {3, 32, 16, {{{1, 1}, {0, 1}, {1, 0}, {0, 0}}}}, {4, 32, 16, {{{0, 1}, {1, 1}, {0, 0}, {1, 0}}}},
      {5, 16, 32, {{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}}, {6, 16, 32, {{{0, 1}, {0, 0}, {1, 1}, {1, 0}}}},
      {7, 16, 32, {{{1, 1}, {1, 0}, {0, 1}, {0, 0}}}}, {8, 16, 32, {{{1, 0}, {1, 1}, {0, 0}, {0, 1}}}},
      {9, 32, 16, {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}}},  // out of range: as stored
  };
  for (const Case& c : cases) {
    const RasterImage image = decode_jpeg(with_segment(stored, exif_segment(c.orientation)));
    ASSERT_EQ(image.width, c.width) << c.orientation;
    ASSERT_EQ(image.height, c.height) << c.orientation;
    for (int q = 0; q < 4; ++q) {
      // Samples the centre of each upright quadrant; for q = 3 on 16 × 32 that is x = 8 + 4 = 12,
      // y = 16 + 8 = 24.
      const std::uint32_t x = (q % 2) * c.width / 2 + c.width / 4, y = (q / 2) * c.height / 2 + c.height / 4;
      // seen holds (column, row), while kQuadrants is indexed row first, hence the swapped
      // subscripts.
      const Rgb& expected = kQuadrants[c.seen[q][1]][c.seen[q][0]];
      EXPECT_TRUE(near(at(image, x, y), expected)) << "orientation " << c.orientation << " quadrant " << q;
    }
  }
}

TEST(JpegDecode, ResolutionFromJfifThenExif) {
  const Bytes plain = encode_jpeg(quadrants(8, 8), 8, 8, 80);
  // Offset 13 is SOI 2 + marker 2 + length 2 + "JFIF\0" 5 + version 2.
  const auto with_jfif = [&](std::uint8_t units, std::uint16_t density) {
    Bytes b = plain;  // JFIF: units at offset 13, horizontal density at 14
    b[13] = units;
    b[14] = std::uint8_t(density >> 8);
    b[15] = std::uint8_t(density);
    return b;
  };
  EXPECT_EQ(decode_jpeg(plain).dpi, 0.0);
  EXPECT_EQ(decode_jpeg(with_jfif(1, 300)).dpi, 300.0);
  // Unit 2 is dots per centimetre: 118 × 2.54 = 299.72 gives 299.7; Exif unit 3 below is also
  // centimetres, so 100 × 2.54 = 254.
  EXPECT_EQ(decode_jpeg(with_jfif(2, 118)).dpi, 299.7);
  EXPECT_EQ(decode_jpeg(with_segment(plain, exif_segment(1, 240))).dpi, 240.0);
  EXPECT_EQ(decode_jpeg(with_segment(plain, exif_segment(1, 100, 3))).dpi, 254.0);
  // A JFIF density with units takes precedence over Exif: 96, not 240.
  EXPECT_EQ(decode_jpeg(with_segment(with_jfif(1, 96), exif_segment(1, 240))).dpi, 96.0);
}

TEST(JpegDecode, DamagedFilesFailWithAJpegError) {
  const Bytes good = encode_jpeg(quadrants(16, 16), 16, 16, 80);
  // Bytes 5 to 8 after the SOF0 marker, past the length and precision, hold height and width, and
  // both are rewritten.
  Bytes huge = good;  // SOF0 claims 12000 × 12000, 144 million pixels in under a kilobyte
  for (std::size_t i = 0; i + 9 < huge.size(); ++i)
    if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
      huge[i + 5] = 0x2E, huge[i + 6] = 0xE0, huge[i + 7] = 0x2E, huge[i + 8] = 0xE0;
      break;
    }
  // Sixteen code counts of 255: 4,080 symbols where a table holds 256.
  const Bytes oversized_table = Fixture().u16(0xFFC4).u16(2 + 17).u8(0x10).raw(Bytes(16, 0xFF));
  // The last two bytes, EOI, are dropped so the table lands after the scan, and EOI is then
  // written again.
  Bytes table_after_scan(good.begin(), good.end() - 2);
  table_after_scan.insert(table_after_scan.end(), oversized_table.begin(), oversized_table.end());
  table_after_scan.insert(table_after_scan.end(), {0xFF, 0xD9});
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"a PNG", Fixture().raw({0x89, 'P', 'N', 'G'}).zeros(40)},
      {"only the start marker", {0xFF, 0xD8, 0xFF}},
      {"headers without frame", Bytes(good.begin(), good.begin() + 20)},
      {"a size the data cannot hold", huge},
  };
  // Each case must throw an Error; rfind at position 0 checks only that the message starts with
  // "JPEG: ".
  for (const Case& c : cases) {
    try {
      decode_jpeg(c.bytes);
      ADD_FAILURE() << c.what << " decoded";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("JPEG: ", 0), 0u) << c.what << ": " << e.what();
    }
  }
  // Refused before the decoder fills tables it cannot hold, wherever they come.
  const std::pair<Bytes, const char*> refused[] = {
      {huge, "JPEG: the image data is incomplete"},
      {with_segment(good, oversized_table), "JPEG: bad Huffman table"},
      {table_after_scan, "JPEG: bad Huffman table"},
      // The decoder would code with whatever its uncleared tables hold.
      {without_segments(good, 0xC4), "JPEG: a scan uses a table the file does not define"},
      {without_segments(good, 0xDB), "JPEG: a scan uses a table the file does not define"},
  };
  for (const auto& [bytes, message] : refused) {
    try {
      decode_jpeg(bytes);
      ADD_FAILURE() << message;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(JpegDecode, DamagedExifIsIgnored) {
  const Bytes good = encode_jpeg(quadrants(16, 16), 16, 16, 80);
  Bytes segment = exif_segment(6, 300);
  // Cuts the segment every three bytes from 4 and rewrites the length to match the kept bytes, so
  // each shortened segment is well formed but its TIFF data ends early.
  for (std::size_t cut = 4; cut < segment.size(); cut += 3) {
    Bytes short_segment(segment.begin(), segment.begin() + cut);
    short_segment[2] = std::uint8_t((cut - 2) >> 8);
    short_segment[3] = std::uint8_t(cut - 2);
    const RasterImage image = decode_jpeg(with_segment(good, short_segment));
    // Only the pixel count is checked, because orientation 6 turns 16 × 16 into another 16 × 16.
    EXPECT_EQ(image.width * image.height, 256u) << cut;
  }
}

Bytes jpeg_data(const char* name) {
  // A file that cannot be opened yields an empty buffer, which the callers assert against.
  std::ifstream in(std::filesystem::path(QV_TESTDATA_DIR) / "jpeg" / name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// libjpeg-turbo's RGB of a file; CMYK as stored inverted, each channel times K.
std::vector<std::uint8_t> reference_rgb(const Bytes& file, std::uint32_t& width, std::uint32_t& height) {
  // The error manager must be set before jpeg_create_decompress; libjpeg's standard handler exits
  // the process on a fatal error, so a bad reference file ends the run.
  jpeg_decompress_struct d{};
  jpeg_error_mgr errors{};
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  const bool cmyk = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  // YCCK is requested as CMYK, which libjpeg converts; every other space is requested as RGB.
  d.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&d);
  width = d.output_width;
  height = d.output_height;
  const int n = d.output_components;
  std::vector<std::uint8_t> row(std::size_t(width) * n), rgb;
  while (d.output_scanline < d.output_height) {
    JSAMPROW rows[] = {row.data()};
    jpeg_read_scanlines(&d, rows, 1);
    for (std::uint32_t x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int v = row[x * n + c];
        // For CMYK each of the first three channels becomes v × K / 255, rounded to the nearest
        // integer; K itself is dropped, leaving three bytes per pixel.
        rgb.push_back(cmyk ? std::uint8_t((v * row[x * n + 3] + 127) / 255) : std::uint8_t(v));
      }
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return rgb;
}

TEST(JpegDecode, PixelsMatchTheReferenceDecoder) {
  for (const char* name : {"baseline-444.jpg", "baseline-420.jpg", "baseline-422.jpg", "baseline-440.jpg",
                           "progressive-420.jpg", "progressive-444.jpg", "restart-420.jpg", "grey.jpg",
                           "progressive-grey.jpg", "cmyk.jpg"}) {
    const Bytes file = jpeg_data(name);
    ASSERT_FALSE(file.empty()) << name;
    std::uint32_t w = 0, h = 0;
    const std::vector<std::uint8_t> expected = reference_rgb(file, w, h);
    const RasterImage image = decode_jpeg(file);
    ASSERT_EQ(image.width, w) << name;
    ASSERT_EQ(image.height, h) << name;
    int worst = 0, opaque = 0;
    double total = 0;
    // total sums the per-channel differences over all pixels, and worst keeps the largest single
    // one.
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(image.rgba.data()[i * 4 + c]) - int(expected[i * 3 + c]));
        worst = std::max(worst, d);
        total += d;
      }
      opaque += image.rgba.data()[i * 4 + 3] == 255;
    }
    // Rounding in the transform differs by a step or two; a wrong filter or
    // colour formula moves the mean as well.
    EXPECT_LE(worst, 4) << name;
    EXPECT_LT(total / (double(w) * h * 3), 0.1) << name;
    EXPECT_EQ(opaque, int(w * h)) << name;
  }
}

TEST(JpegDecode, BandsPutTogetherAreTheWholePicture) {
  // Cut at every MCU row count the file allows: the chroma filter reads
  // across the cuts, and a cut scan reads as zeros in whichever band.
  const Bytes cut = [] {
    const Bytes file = jpeg_data("baseline-420.jpg");
    return Bytes(file.begin(), file.begin() + std::ptrdiff_t(file.size() * 3 / 4));
  }();
  const std::pair<const char*, Bytes> files[] = {
      {"baseline-420.jpg", jpeg_data("baseline-420.jpg")}, {"baseline-422.jpg", jpeg_data("baseline-422.jpg")},
      {"baseline-440.jpg", jpeg_data("baseline-440.jpg")}, {"baseline-444.jpg", jpeg_data("baseline-444.jpg")},
      {"restart-420.jpg", jpeg_data("restart-420.jpg")},   {"cmyk.jpg", jpeg_data("cmyk.jpg")},
      {"baseline-420.jpg cut in its scan", cut},
      {"with a resolution", with_segment(jpeg_data("baseline-444.jpg"), exif_segment(1, 300))},
  };
  for (const auto& [name, file] : files) {
    const RasterImage whole = decode_jpeg(file);
    // The second argument caps the band count; every file here must allow at least 3.
    const std::uint32_t limit = jpeg_band_count(file, 64);
    EXPECT_GE(limit, 3u) << name;
    for (std::uint32_t count = 2; count <= limit; ++count) {
      Bytes joined;
      for (std::uint32_t index = 0; index < count; ++index) {
        const RasterBand band = decode_jpeg_band(file, index, count);
        // Each band must start at the row where the earlier bands ended, that is, the joined byte
        // count over 4 × width; band.height is the whole image's height, and band.image.height is
        // the band's own.
        ASSERT_EQ(band.top, joined.size() / (std::size_t{whole.width} * 4)) << name << " " << index << "/" << count;
        EXPECT_EQ(band.height, whole.height);
        EXPECT_EQ(band.image.width, whole.width);
        EXPECT_EQ(band.image.dpi, whole.dpi) << name;
        EXPECT_GT(band.image.height, 0u);
        joined.insert(joined.end(), band.image.rgba.data(), band.image.rgba.data() + band.image.rgba.size());
      }
      ASSERT_EQ(joined.size(), whole.rgba.size()) << name << " in " << count;
      // The joined bands must equal the whole decode byte for byte, with no tolerance.
      EXPECT_TRUE(std::equal(joined.begin(), joined.end(), whole.rgba.data())) << name << " in " << count;
    }
  }
}

TEST(JpegDecode, FilesThatCannotBeCutAreDecodedWhole) {
  const std::pair<const char*, Bytes> files[] = {
      {"progressive", jpeg_data("progressive-420.jpg")},
      {"grey", jpeg_data("grey.jpg")},
      {"progressive grey", jpeg_data("progressive-grey.jpg")},
      {"turned by Exif", with_segment(jpeg_data("baseline-420.jpg"), exif_segment(6))},
      {"not a JPEG", Bytes{0x89, 'P', 'N', 'G'}},
  };
  for (const auto& [name, file] : files) {
    // Each of these reports one band, and asking for band 0 of 2 throws an Error.
    EXPECT_EQ(jpeg_band_count(file, 4), 1u) << name;
    EXPECT_THROW(decode_jpeg_band(file, 0, 2), Error) << name;
  }
  const Bytes file = jpeg_data("baseline-420.jpg");  // three MCU rows
  // With three MCU rows, a cap of 2 gives 2 bands and a cap of 0 still gives 1.
  EXPECT_EQ(jpeg_band_count(file, 2), 2u);
  EXPECT_EQ(jpeg_band_count(file, 0), 1u);
  // A count of 4 is more than the three MCU rows, index 2 of 2 is past the last band and a count
  // of 0 has no band; all give one message.
  for (const auto [index, count] : {std::pair{0u, 4u}, {2u, 2u}, {0u, 0u}}) {
    try {
      decode_jpeg_band(file, index, count);
      ADD_FAILURE() << index << "/" << count << " decoded";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "JPEG: the file cannot be decoded in bands") << index << "/" << count;
    }
  }
}

TEST(JpegDecode, ScansThatRunOutStayInsideTheirData) {
  // A corrupt scan whose data ends mid-block, kept from a fuzzer run: bits
  // read past the end are zeros, never a shift past the bit buffer.
  const Bytes found = jpeg_data("jpeg-bit-reader-shift.jpg");
  ASSERT_EQ(found.size(), 497u);
  // The header is read before decoding; it is required only when the decode succeeds, to supply
  // the expected size.
  const std::optional<RasterHeader> header = read_jpeg_header(found);
  try {
    const RasterImage image = decode_jpeg(found);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(image.rgba.size(), std::size_t{header->width} * header->height * 4);
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("JPEG: ", 0), 0u) << e.what();
  }
  // Files cut anywhere in their scans decode at full size or fail cleanly;
  // what was read before the cut keeps its pixels.
  for (const char* name : {"baseline-420.jpg", "progressive-420.jpg", "restart-420.jpg"}) {
    const Bytes file = jpeg_data(name);
    const RasterImage whole = decode_jpeg(file);
    // Finds the first SOS marker, so every cut below keeps the headers whole.
    std::size_t scan = 0;
    for (std::size_t i = 0; i + 1 < file.size(); ++i)
      if (file[i] == 0xFF && file[i + 1] == 0xDA) {
        scan = i;
        break;
      }
    ASSERT_GT(scan, 0u) << name;
    // Cuts every 37 bytes from the SOS marker to just before the end; each piece must decode at
    // the full size or throw an error that starts with "JPEG: ".
    for (std::size_t cut = scan; cut < file.size(); cut += 37) {
      const Bytes part(file.begin(), file.begin() + std::ptrdiff_t(cut));
      try {
        const RasterImage image = decode_jpeg(part);
        ASSERT_EQ(image.width, whole.width) << name << " cut at " << cut;
        ASSERT_EQ(image.height, whole.height) << name << " cut at " << cut;
      } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("JPEG: ", 0), 0u) << name << ": " << e.what();
      }
    }
    // Most of a baseline file: its first rows are all there.
    if (name == std::string("baseline-420.jpg")) {
      // Keeps the headers and three quarters of the scan; the first 16 rows, one MCU row at 4:2:0,
      // must match the whole decode exactly.
      const Bytes most(file.begin(), file.begin() + std::ptrdiff_t(scan + (file.size() - scan) * 3 / 4));
      const RasterImage image = decode_jpeg(most);
      EXPECT_TRUE(std::equal(image.rgba.data(), image.rgba.data() + std::size_t(whole.width) * 16 * 4,
                             whole.rgba.data()));
    }
  }
}

}  // namespace
}  // namespace qv::codecs
