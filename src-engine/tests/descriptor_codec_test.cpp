#include "psd/descriptor_codec.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "test_support.hpp"

namespace qv::psd {
namespace {

using test::Fixture;
using test::typed;

// A descriptor with one item: an empty name, class "null", the key, the type
// tag and the value bytes.
Bytes one_item(std::string_view key, std::string_view type, const Bytes& value) {
  return Fixture().unicode("").key("null").u32(1).key(key).ascii(type).raw(value);
}

Json one_item_json(const std::string& key, const char* type, Json v) {
  Json d = {{"classID", "null"}};
  d[key] = typed(type, std::move(v));
  return d;
}

struct TypeCase {
  const char* type;
  Bytes value;
  Json expected;
};

class DescriptorTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(DescriptorTypes, ReadsThePlainFormAndWritesTheSameBytes) {
  const TypeCase& c = GetParam();
  const Bytes bytes = one_item("Ky  ", c.type, c.value);
  const DescriptorRead read = parse_descriptor(bytes, 0);
  EXPECT_EQ(read.consumed, bytes.size());
  EXPECT_EQ(read.descriptor, one_item_json("Ky", c.type, c.expected));
  EXPECT_EQ(descriptor_bytes(read.descriptor), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    EveryOSType, DescriptorTypes,
    ::testing::Values(
        TypeCase{"TEXT", Fixture().unicode("Soft \xC3\xA9"), "Soft \xC3\xA9"},
        TypeCase{"long", Fixture().i32(-7), -7},
        TypeCase{"comp", Fixture().u32(1).u32(2), std::int64_t{0x100000002}},
        TypeCase{"doub", Fixture().f64(4.5), 4.5},
        TypeCase{"bool", Fixture().u8(1), true},
        TypeCase{"UntF", Fixture().ascii("#Pxl").f64(15), {{"type", "#Pxl"}, {"val", 15.0}}},
        TypeCase{"UnFl", Fixture().ascii("#Pnt").u32(2).f64(1.5).f64(-2),
                 {{"type", "#Pnt"}, {"values", {1.5, -2.0}}}},
        TypeCase{"enum", Fixture().key("BlnM").key("CBrn"), {{"BlnM", "CBrn"}}},
        TypeCase{"enum", Fixture().key("blendMode").key("linearBurn"),
                 {{"blendMode", "linearBurn"}}},
        TypeCase{"Objc", Fixture().unicode("Gradient ").key("Grdn").u32(1).key("Intr")
                             .ascii("doub").f64(4096),
                 {{"__name", "Gradient "}, {"classID", "Grdn"}, {"Intr", typed("doub", 4096.0)}}},
        TypeCase{"GlbO", Fixture().unicode("").key("Grdn").u32(0), {{"classID", "Grdn"}}},
        TypeCase{"VlLs", Fixture().u32(2).ascii("long").i32(3).ascii("TEXT").unicode("a"),
                 Json::array({typed("long", 3), typed("TEXT", "a")})},
        TypeCase{"type", Fixture().unicode("").key("Lyr "), {{"classID", "Lyr"}}},
        TypeCase{"GlbC", Fixture().unicode("Layer").key("Lyr "),
                 {{"__name", "Layer"}, {"classID", "Lyr"}}},
        TypeCase{"tdta", Fixture().u32(3).raw({1, 2, 255}), Json::array({1, 2, 255})},
        TypeCase{"alis", Fixture().u32(0), Json::array()},
        TypeCase{"obj ",
                 Fixture().u32(7)
                     .ascii("prop").unicode("").key("Prpr").key("Lefx")
                     .ascii("Enmr").unicode("").key("Lyr ").key("Ordn").key("Trgt")
                     .ascii("Clss").unicode("").key("AdjL")
                     .ascii("Idnt").u32(9)
                     .ascii("indx").u32(2)
                     .ascii("rele").unicode("").key("Lyr ").i32(-1)
                     .ascii("name").unicode("").key("Lyr ").unicode("Top"),
                 Json::array({typed("prop", {{"classID", "Prpr"}, {"keyID", "Lefx"}}),
                              typed("Enmr", {{"classID", "Lyr"}, {"typeID", "Ordn"},
                                             {"enum", "Trgt"}}),
                              typed("Clss", {{"classID", "AdjL"}}), typed("Idnt", 9),
                              typed("indx", 2),
                              typed("rele", {{"classID", "Lyr"}, {"offset", -1}}),
                              typed("name", {{"classID", "Lyr"}, {"name", "Top"}})})}));

struct KeyCase {
  std::string key;
  Bytes written;
};

class DescriptorKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DescriptorKeys, FollowTheLengthRule) {
  const KeyCase& c = GetParam();
  const Bytes bytes = descriptor_bytes(one_item_json(c.key, "long", 1));
  const Bytes expected = Fixture().unicode("").key("null").u32(1).raw(c.written).ascii("long").i32(1);
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(parse_descriptor(bytes, 0).descriptor, one_item_json(c.key, "long", 1));
}

INSTANTIATE_TEST_SUITE_P(
    LengthRules, DescriptorKeys,
    ::testing::Values(KeyCase{"Nm", Fixture().u32(0).ascii("Nm  ")},
                      KeyCase{"H", Fixture().u32(0).ascii("H   ")},
                      KeyCase{"Brsh", Fixture().u32(0).ascii("Brsh")},
                      KeyCase{"flow", Fixture().u32(4).ascii("flow")},
                      KeyCase{"Dmtr1", Fixture().u32(5).ascii("Dmtr1")},
                      KeyCase{"useTipDynamics", Fixture().u32(14).ascii("useTipDynamics")}));

TEST(DescriptorKeys, AreTrimmedOnRead) {
  const Bytes bytes = Fixture().unicode("").u32(6).ascii(" wide ").u32(1).u32(3).ascii("Rd ")
                          .ascii("long").i32(1);
  EXPECT_EQ(parse_descriptor(bytes, 0).descriptor,
            (Json{{"classID", "wide"}, {"Rd", typed("long", 1)}}));
}

TEST(DescriptorKeys, LongerThanAThousandBytesAreRefused) {
  const Bytes ok = Fixture().unicode("").u32(1000).zeros(1000).u32(0);
  EXPECT_NO_THROW(parse_descriptor(ok, 0));
  const Bytes bad = Fixture().unicode("").u32(1001).zeros(1001).u32(0);
  try {
    parse_descriptor(bad, 0);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "psd-descriptor: OSKey length out of range");
  }
}

TEST(DescriptorCodec, ReadsAtAnOffsetAndCountsTheBytesConsumed) {
  Fixture f;
  f.raw({9, 9, 9});
  const Bytes d = one_item("Nm  ", "TEXT", Fixture().unicode("x"));
  f.raw(d).raw({7, 7});
  const DescriptorRead read = parse_descriptor(f.bytes(), 3);
  EXPECT_EQ(read.consumed, d.size());
  EXPECT_EQ(read.descriptor["Nm"], typed("TEXT", "x"));
}

TEST(DescriptorCodec, WritesIntoARenderBufferAtAPositionAndAnswersTheLength) {
  RenderBuffer buffer;
  const Json d = one_item_json("Nm", "TEXT", "Soft Round");
  const std::size_t n = write_descriptor(buffer, d, 10);
  EXPECT_EQ(buffer.slice(10 + n), Fixture().zeros(10).raw(descriptor_bytes(d)).bytes());
}

TEST(DescriptorCodec, EveryTruncationFailsWithItsOwnPrefix) {
  const Bytes full = Fixture().unicode("n").key("brushPreset").u32(3)
                         .key("Nm  ").ascii("TEXT").unicode("Soft")
                         .key("Brsh").ascii("Objc").unicode("").key("computedBrush").u32(1)
                         .key("Dmtr").ascii("UntF").ascii("#Pxl").f64(30)
                         .key("List").ascii("VlLs").u32(1).ascii("bool").u8(0);
  ASSERT_NO_THROW(parse_descriptor(full, 0));
  for (std::size_t n = 0; n < full.size(); ++n) {
    const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
    try {
      parse_descriptor(cut, 0);
      FAIL() << "no error at length " << n;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()).rfind("psd-descriptor: ", 0), 0u) << e.what();
    }
  }
}

TEST(DescriptorCodec, LyingCountsFailWithoutAllocating) {
  // Counts of four billion items, units and list entries, in a few bytes.
  for (const Bytes& bytes :
       {Fixture().unicode("").key("null").u32(0xFFFFFFFF).bytes(),
        Fixture().u32(0xFFFFFFFF).bytes(),
        one_item("Ky  ", "VlLs", Fixture().u32(0xFFFFFFFF)),
        one_item("Ky  ", "UnFl", Fixture().ascii("#Pxl").u32(0xFFFFFFFF)),
        one_item("Ky  ", "tdta", Fixture().u32(0xFFFFFFF0))}) {
    EXPECT_THROW(parse_descriptor(bytes, 0), Error);
  }
}

TEST(DescriptorCodec, UnknownTypesAndDeepNestingAreErrors) {
  EXPECT_THROW(
      {
        try {
          parse_descriptor(one_item("Ky  ", "Zzzz", {}), 0);
        } catch (const Error& e) {
          EXPECT_STREQ(e.what(), "psd-descriptor: unknown type Zzzz");
          throw;
        }
      },
      Error);
  Fixture deep;
  for (int i = 0; i < 5000; ++i) deep.unicode("").key("null").u32(1).key("Ky  ").ascii("Objc");
  EXPECT_THROW(parse_descriptor(deep.bytes(), 0), Error);
}

TEST(DescriptorCodec, RefusesToWriteValuesThatDoNotMatchTheirTag) {
  for (const Json& d : {one_item_json("Ky", "long", "seven"), one_item_json("Ky", "UntF", 3),
                        one_item_json("Ky", "enum", Json::object()),
                        one_item_json("Ky", "Wxyz", 1), Json{{"classID", "null"}, {"Ky", 5}}}) {
    EXPECT_THROW(descriptor_bytes(d), Error) << d.dump();
  }
}

TEST(DescriptorCodec, ABrushLibraryDescriptorReadsAndWritesBackByteForByte) {
  const Bytes file = test::read_testdata("brushes-simple.abr");
  ASSERT_GT(file.size(), 0x30u);
  // Version 6: three tagged blocks; the descriptor block's content is a version
  // and the descriptor.
  ByteReader r(file, "test", 4);
  for (int block = 0; block < 2; ++block) {
    r.skip(8);
    r.skip(r.u32());
  }
  r.skip(8);
  const std::uint32_t size = r.u32();
  const std::size_t start = r.pos() + 4;
  const DescriptorRead read = parse_descriptor(file, start);
  EXPECT_EQ(read.consumed, size - 4);
  const Json& list = read.descriptor["Brsh"]["v"];
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["v"]["Nm"], typed("TEXT", "Soft Round"));
  EXPECT_EQ(list[0]["v"]["Brsh"]["v"]["Dmtr"], typed("UntF", {{"type", "#Pxl"}, {"val", 30.0}}));
  const Bytes original(file.begin() + static_cast<std::ptrdiff_t>(start),
                       file.begin() + static_cast<std::ptrdiff_t>(start + read.consumed));
  EXPECT_EQ(descriptor_bytes(read.descriptor), original);
}

}  // namespace
}  // namespace qv::psd
