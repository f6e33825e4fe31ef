#include <gtest/gtest.h>

#include <random>

#include "bytes/packbits.hpp"
#include "core/error.hpp"
#include "core/notice.hpp"
#include "psd/channel_image_codec.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using test::Fixture;

struct DecodeCase {
  const char* name;
  Bytes packed;
  Bytes row;
};

class PackBitsDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PackBitsDecode, FillsTheRowAndCountsTheInput) {
  const DecodeCase& c = GetParam();
  Bytes out(c.row.size(), 0xAA);
  EXPECT_EQ(packbits::decode(c.packed, out, "t"), c.packed.size());
  EXPECT_EQ(out, c.row);
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, PackBitsDecode,
    ::testing::Values(DecodeCase{"literal", {2, 1, 2, 3}, {1, 2, 3}},
                      DecodeCase{"repeat", {0xFE, 7}, {7, 7, 7}},
                      DecodeCase{"longest repeat", {0x81, 9}, Bytes(128, 9)},
                      DecodeCase{"longest literal", Fixture().u8(127).raw(Bytes(128, 4)), Bytes(128, 4)},
                      DecodeCase{"minus 128 is a no-op", {0x80, 0xFF, 5}, {5, 5}},
                      DecodeCase{"mixed", {0, 1, 0xFF, 2, 1, 3, 4}, {1, 2, 2, 3, 4}},
                      DecodeCase{"empty row reads nothing", {}, {}}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST(PackBits, RefusesDataThatEndsEarlyOrOverflowsTheRow) {
  Bytes out(4);
  for (const Bytes& bad : {Bytes{3, 1, 2}, Bytes{0xFD}, Bytes{0xFC, 1}, Bytes{4, 1, 2, 3, 4, 5},
                           Bytes{0x80, 0x80}}) {
    EXPECT_THROW(packbits::decode(bad, out, "t"), Error);
  }
}

TEST(PackBits, EncodesRunsAndLiteralsAndDecodesBackToTheRow) {
  const auto pack = [](const Bytes& row) {
    Bytes out;
    packbits::encode(row, out);
    return out;
  };
  EXPECT_EQ(pack({5, 5, 5, 5}), (Bytes{0xFD, 5}));
  EXPECT_EQ(pack({1, 2, 3}), (Bytes{2, 1, 2, 3}));
  EXPECT_EQ(pack({1, 1, 2}), (Bytes{0xFF, 1, 0, 2}));
  EXPECT_EQ(pack({2, 1, 1, 2}), (Bytes{3, 2, 1, 1, 2}));
  EXPECT_EQ(pack(Bytes(300, 0)), (Bytes{0x81, 0, 0x81, 0, 0xD5, 0}));
  EXPECT_EQ(pack({}), Bytes{});

  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    Bytes row(rng() % 400);
    for (auto& b : row) b = static_cast<std::uint8_t>(rng() % 3 == 0 ? rng() : 42);
    Bytes back(row.size());
    const Bytes packed = pack(row);
    ASSERT_EQ(packbits::decode(packed, back, "t"), packed.size());
    ASSERT_EQ(back, row);
  }
}

TEST(ChannelImage, ReadsRawAndPackBitsAtEightAndSixteenBits) {
  const Bytes raw8 = Fixture().raw({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(psd::decompress_channel(false, 8, raw8, 3, 2, 0, 0), (Bytes{1, 2, 3, 4, 5, 6}));
  const Bytes raw16 = Fixture().raw({9}).u16(0x1234).u16(0xFF00).u16(0x0077);
  EXPECT_EQ(psd::decompress_channel(false, 16, raw16, 3, 1, 1, 0), (Bytes{0x12, 0xFF, 0x00}));
  const Bytes packed8 = Fixture().u16(2).u16(4).raw({0xFE, 7}).raw({0, 1, 0xFF, 2});
  EXPECT_EQ(psd::decompress_channel(false, 8, packed8, 3, 2, 0, 1), (Bytes{7, 7, 7, 1, 2, 2}));
  const Bytes packed16 = Fixture().u16(2).raw({0xFD, 0xAB});
  EXPECT_EQ(psd::decompress_channel(false, 16, packed16, 2, 1, 0, 1), (Bytes{0xAB, 0xAB}));
  const Bytes psb = Fixture().u32(2).raw({0xFE, 7});
  EXPECT_EQ(psd::decompress_channel(true, 8, psb, 3, 1, 0, 1), (Bytes{7, 7, 7}));
}

TEST(ChannelImage, AnUnknownCompressionIsLoggedAndReadAsRaw) {
  NoticeCapture capture;
  EXPECT_EQ(psd::decompress_channel(false, 8, Bytes{4, 5}, 2, 1, 0, 7), (Bytes{4, 5}));
  ASSERT_EQ(capture.notices().size(), 1u);
  EXPECT_EQ(capture.notices()[0], (Notice{NoticeKind::Log, "unknown compression: 7"}));
}

TEST(ChannelImage, RefusesDataThatCannotHoldTheImage) {
  const struct {
    Bytes bytes;
    std::uint32_t w, h;
    int depth, compression;
  } cases[] = {
      {Bytes(5), 3, 2, 8, 0},                               // raw too short
      {Fixture().u16(2).raw({0xFE, 7}), 3, 2, 8, 1},        // row table cut
      {Fixture().u16(9).raw({0xFE, 7}), 3, 1, 8, 1},        // row count past the end
      {Fixture().u16(2).raw({0xFE, 7}), 4, 1, 8, 1},        // row decodes short
      {Fixture().u16(2).raw({0x81, 7}), 1u << 30, 1, 8, 1}, // lying width, no allocation
      {Fixture().u16(0), 100000, 1, 8, 1},                  // empty row for a wide image
      {Bytes{}, 0, 400000, 8, 0},                           // empty but taller than any file
      {Bytes(4), 1, 1, 8, 2},                               // deflate
      {Bytes(4), 1, 1, 32, 0},                              // unsupported depth
  };
  for (const auto& c : cases) {
    try {
      psd::decompress_channel(false, c.depth, c.bytes, c.w, c.h, 0, c.compression);
      ADD_FAILURE() << "no error for " << c.w << "x" << c.h;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("psd-channel: ", 0), 0u) << e.what();
    }
  }
}

TEST(ChannelImage, CompressesRowsThatReadBack) {
  const Bytes channel{0, 0, 0, 0, 1, 2, 3, 4, 9, 9, 9, 9};
  const Bytes packed = psd::compress_channel(false, channel, 4, 3, 1);
  EXPECT_EQ(packed, Fixture().u16(2).u16(5).u16(2).raw({0xFD, 0}).raw({3, 1, 2, 3, 4}).raw({0xFD, 9}).bytes());
  EXPECT_EQ(psd::decompress_channel(false, 8, packed, 4, 3, 0, 1), channel);
  EXPECT_EQ(psd::compress_channel(false, channel, 4, 3, 0), channel);
}

}  // namespace
}  // namespace qv
