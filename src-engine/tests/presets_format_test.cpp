#include <gtest/gtest.h>

#include "presets/preset_format.hpp"
#include "test_support.hpp"

namespace qv::presets {
namespace {

using test::Fixture;

TEST(PresetFormat, LeadingBytesNameTheKindLaterMatchesWinning) {
  struct Case {
    Bytes bytes;
    std::optional<std::string> kind;
  } cases[] = {
      {Fixture().u32(0x10).u32(5).u32(0), "atn"},
      {Fixture().u16(1).u16(3).zeros(6), "aco"},
      {Fixture().u16(2).u16(0).zeros(6), "aco"},
      {Fixture().u16(2).ascii("8BSL").u16(3), "asl"},
      // Tip lists look like colour swatches until their first entry's type.
      {Fixture().u16(1).u16(4).u16(2).u32(80), "abr"},
      {Fixture().u16(2).u16(0x21).u16(2).u32(80), "abr"},
      {Fixture().u16(2).u16(0x121).u16(2).u32(80), "aco"},
      {Fixture().u16(2).u16(4).u16(1).u32(80), "aco"},
      {Fixture().u16(6).u16(1).zeros(4), "abr"},
      {Fixture().u16(6).u16(2).zeros(4), "abr"},
      {Fixture().u16(6).u16(3).zeros(4), std::nullopt},
      {Fixture().u16(7).u16(2).zeros(4), "abr"},
      {Fixture().u16(9).u16(2).zeros(4), "abr"},
      {Fixture().u16(10).u16(2).zeros(4), "abr"},
      {Fixture().ascii("8BFS").u16(1), "shc"},
      {Fixture().ascii("8BPT").u16(1), "pat"},
      {Fixture().ascii("8BGR").u16(5), "grd"},
      {Fixture().ascii("8BTP").u32(3), "tpl"},
      {Fixture().ascii("cush").u32(2), "csh"},
      {Fixture().ascii("ASEF").u32(0x10000), "aco"},  // swatch exchange: the swatch kind reads it
      {Fixture().u32(12).u32(0).u32(0), "icc"},
      {Fixture().u32(0x10).zeros(12), "icc"},  // 16 bytes: an ICC size beats the action signature
      {Fixture().ascii("# Created by hand\nLUT_3D_SIZE 2\n"), "icc"},
      {Fixture().ascii("TITLE \"Warm\"\n"), "icc"},
      {Fixture().ascii("LUT_3D_SIZE 32\n"), "icc"},
      {Fixture().ascii("  <?xml version=\"1.0\"?><look><name>x</name></look>"), "icc"},
      {Fixture().ascii("8BGR <look>"), "grd"},
      {Fixture().ascii("8BPS"), std::nullopt},
      {{}, std::nullopt},
      {{0}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detect_preset_format(c.bytes), c.kind) << ::testing::PrintToString(c.bytes);
  }
}

TEST(PresetFormat, TheRealLibrariesAreRecognised) {
  struct Case {
    const char* file;
    std::optional<std::string> kind;
  } cases[] = {
      {"actions-bjango.atn", "atn"},       {"brushes-sample-and-pattern.abr", "abr"},
      {"brushes-simple.abr", "abr"},       {"gradients-35.grd", "grd"},
      {"gradients-kiwi.grd", "grd"},       {"shapes-animals.csh", "csh"},
      {"swatches-arne-16.aco", "aco"},     {"swatches-zeldman-v1.aco", "aco"},
      {"swatches-dusk.ase", "aco"},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_preset_format(test::read_testdata(c.file)), c.kind) << c.file;
}

TEST(PresetFormat, TheFirstBytesAndTheFileSizeDecide) {
  // A profile is known by the size it declares, whatever follows its header.
  const Bytes header = Fixture().u32(3 << 20).ascii("lcms").zeros(120);
  EXPECT_EQ(detect_preset_format_of_head(header, 3 << 20), "icc");
  EXPECT_EQ(detect_preset_format_of_head(header, (3 << 20) + 1), std::nullopt);
  // Bytes past the first kDetectionBytes are not looked at, so a large text
  // file is not searched to its end.
  Bytes look = Fixture().ascii("<?xml version=\"1.0\"?>");
  look.resize(kDetectionBytes, ' ');
  const Bytes tail = Fixture().ascii("<look></look>");
  look.insert(look.end(), tail.begin(), tail.end());
  EXPECT_EQ(detect_preset_format(look), std::nullopt);
}

}  // namespace
}  // namespace qv::presets
