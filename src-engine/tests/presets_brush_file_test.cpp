#include <gtest/gtest.h>

#include <regex>

#include "core/error.hpp"
#include "presets/brush_file.hpp"
#include "presets_fixtures.hpp"
#include "psd/descriptor_codec.hpp"
#include "psd/pattern_parser.hpp"
#include "psd/sample_list_codec.hpp"

namespace qv::presets {
namespace {

using test::Fixture;
using test::typed;
using test::unit;

// A tip-list entry of type 2: the sampled tip's data after its type and size.
Bytes sampled_tip_entry(std::uint16_t version, std::uint16_t spacing, const Rect& bounds, const Bytes& image,
                        std::uint16_t depth = 8, std::uint8_t compression = 0) {
  Fixture data;
  data.u32(0).u16(spacing);
  if (version == 2) data.unicode("Sampled tip");
  data.u8(1).zeros(8);
  test::psd_rect(data, bounds).u16(depth).u8(compression).raw(image);
  return Fixture().u16(2).u32(static_cast<std::uint32_t>(data.size())).raw(data.bytes());
}

Bytes tip_list(std::uint16_t version, const std::vector<Bytes>& entries) {
  Fixture f;
  f.u16(version).u16(static_cast<std::uint16_t>(entries.size()));
  for (const Bytes& e : entries) f.raw(e);
  return f;
}

Bytes ramp(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7);
  return b;
}

std::string error_of(std::span<const std::uint8_t> bytes) {
  try {
    parse_brush_file(bytes);
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

Json tip(const char* class_id, double diameter, Json extra = Json::object()) {
  Json t = {{"classID", class_id}, {"Dmtr", unit("#Pxl", diameter)}, {"Angl", unit("#Ang", 0)},
            {"Spcn", unit("#Prc", 25)}, {"Intr", typed("bool", true)}};
  t.update(extra);
  return t;
}

Json preset(const std::string& name, Json brush) {
  return typed("Objc", {{"classID", "brushPreset"},
                        {"Nm", typed("TEXT", name)},
                        {"Brsh", typed("Objc", std::move(brush))},
                        {"useTipDynamics", typed("bool", false)},
                        {"someFutureKey", typed("long", 7)}});
}

// Three blocks after a 6 / layout header, each an 8-byte tag and a size.
Bytes block_file(std::uint16_t layout, const Bytes& samples, const Bytes& patterns, const Bytes& desc) {
  Fixture f;
  f.u16(6).u16(layout);
  for (const auto& [tag, content] : {std::pair{"8BIMsamp", &samples}, {"8BIMpatt", &patterns}, {"8BIMdesc", &desc}})
    f.ascii(tag).u32(static_cast<std::uint32_t>(content->size())).raw(*content);
  return f;
}

Bytes brush_list_block(const Json& list) {
  return test::versioned_descriptor({{"classID", "null"}, {"Brsh", typed("VlLs", list)}});
}

TEST(BrushTipList, AVersion2SampledTipBecomesASampleAndItsTip) {
  const Bytes image = ramp(40 * 30);
  const Json read = parse_brush_file(tip_list(2, {sampled_tip_entry(2, 25, {0, 0, 40, 30}, image)}));
  ASSERT_EQ(read["samples"].size(), 1u);
  const Json& sample = read["samples"][0];
  const std::string id = sample["id"];
  EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << id;
  EXPECT_EQ(sample, test::sample_json(id, {0, 0, 40, 30}, image));
  EXPECT_EQ(read["tips"], Json::array({{{"sampledData", id}, {"diameter", 40}, {"spacing", 25}}}));
  EXPECT_EQ(read["list"], Json::array());
  EXPECT_EQ(read["patterns"], Json::array());
}

TEST(BrushTipList, OnlyVersion2EntriesCarryATipName) {
  const Bytes image = ramp(6);
  const Bytes v1 = tip_list(1, {sampled_tip_entry(1, 10, {1, 2, 3, 2}, image)});
  const Bytes v2 = tip_list(2, {sampled_tip_entry(2, 10, {1, 2, 3, 2}, image)});
  for (const Bytes* file : {&v1, &v2}) {
    const Json read = parse_brush_file(*file);
    EXPECT_EQ(read["samples"][0]["boundsRect"], to_json(Rect{1, 2, 3, 2}));
    EXPECT_EQ(read["samples"][0]["channel"], binary_json(image));
  }
  // Read as version 2, the version-1 entry's antialiasing byte becomes a name count.
  Bytes relabelled = v1;
  relabelled[1] = 2;
  EXPECT_THROW(parse_brush_file(relabelled), Error);
}

TEST(BrushTipList, OtherEntryTypesAreSkippedByTheirSize) {
  const Bytes computed = Fixture().u16(1).u32(14).u32(0).u16(25).u16(19).u16(100).u16(0).u16(100);
  const Bytes image = ramp(4);
  const Json read = parse_brush_file(tip_list(2, {computed, sampled_tip_entry(2, 50, {0, 0, 2, 2}, image)}));
  ASSERT_EQ(read["samples"].size(), 1u);
  EXPECT_EQ(read["tips"][0]["spacing"], 50);
  const Json none = parse_brush_file(tip_list(1, {computed, computed}));
  EXPECT_EQ(none["samples"], Json::array());
  EXPECT_EQ(none["tips"], Json::array());
}

TEST(BrushTipList, RawPackBitsAndSixteenBitImagesDecode) {
  const Bytes grey{10, 20, 30, 40};
  struct Case {
    std::uint16_t depth;
    std::uint8_t compression;
    Bytes data;
  } cases[] = {
      {8, 0, grey},
      {8, 1, Fixture().u16(3).u16(3).raw({1, 10, 20}).raw({1, 30, 40})},
      {16, 0, Fixture().u16(0x0A11).u16(0x1422).u16(0x1E33).u16(0x2844)},
  };
  for (const Case& c : cases) {
    const Json read = parse_brush_file(tip_list(2, {sampled_tip_entry(2, 25, {0, 0, 2, 2}, c.data, c.depth, c.compression)}));
    EXPECT_EQ(read["samples"][0]["channel"], binary_json(grey)) << c.depth << "/" << int(c.compression);
  }
}

TEST(BrushBlocks, SampleLayout1IsCompactAndAnyOtherFull) {
  const Bytes image = Fixture().u16(2).u16(2).raw({0xFF, 9}).raw({0xFF, 4});  // 2 × 2 PackBits rows
  Fixture compact;
  compact.u8(3).ascii("tip").zeros(9);
  test::psd_rect(compact, {0, 0, 2, 2}).u16(8).u8(1).raw(image);
  const Json expected = Json::array({test::sample_json("tip", {0, 0, 2, 2}, {9, 9, 4, 4})});
  const Bytes desc = brush_list_block(Json::array());
  EXPECT_EQ(parse_brush_file(block_file(1, test::length_prefixed(compact), {}, desc))["samples"], expected);
  for (std::uint16_t layout : {2, 3})
    EXPECT_EQ(parse_brush_file(block_file(layout, psd::sample_list_bytes(expected), {}, desc))["samples"], expected);
}

TEST(BrushBlocks, AComputedTipFollowedByASampledOneKeepsBoth) {
  const std::string id = "a8f34db0-4814-634e-807c-c61aecde18fd";
  const Json samples = Json::array({test::sample_json(id, {0, 0, 3, 2}, {0, 80, 255, 255, 80, 0})});
  const Json patterns = Json::array({test::pattern_json("Dots", "p-1", {0, 0, 1, 1}, {1, 2, 3, 255})});
  const Json list = Json::array({
      preset("Hard", tip("computedBrush", 19, {{"Hrdn", unit("#Prc", 100)}})),
      preset("Leaf", tip("sampledBrush", 3, {{"sampledData", typed("TEXT", id)}})),
  });
  const Json record = {{"samples", samples}, {"patterns", patterns}, {"list", list}};
  const Bytes file = serialize_brush_file(record);
  const Json read = parse_brush_file(file);
  EXPECT_EQ(read, record);
  EXPECT_EQ(serialize_brush_file(read), file);
  // The same bytes built from the layout, not by the writer.
  EXPECT_EQ(file, block_file(2, psd::sample_list_bytes(samples), psd::pattern_entries_bytes(patterns), brush_list_block(list)));
}

TEST(BrushBlocks, TheWrittenFileStartsWithItsHeaderAndEndsWithTheDescriptor) {
  const Json record = {{"samples", Json::array({test::sample_json("s", {0, 0, 1, 1}, {7})})},
                       {"list", Json::array({preset("One", tip("computedBrush", 5))})},
                       {"activeBrushPreset", nullptr}};
  const Bytes file = serialize_brush_file(record);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), Fixture().u16(6).u16(2).ascii("8BIMsamp").bytes());
  // Walk the blocks by their sizes: the descriptor block ends the file.
  std::size_t at = 4;
  for (int block = 0; block < 3; ++block) {
    ByteReader r(file, "test", at + 8);
    at += 12 + r.u32();
  }
  EXPECT_EQ(at, file.size());

  const Bytes empty_desc = Fixture().u32(16).unicode("").key("null").u32(1).key("Brsh").ascii("VlLs").u32(0);
  const Bytes empty = Fixture()
                          .u16(6).u16(2)
                          .ascii("8BIMsamp").u32(0)
                          .ascii("8BIMpatt").u32(0)
                          .ascii("8BIMdesc").u32(static_cast<std::uint32_t>(empty_desc.size())).raw(empty_desc);
  EXPECT_EQ(serialize_brush_file(Json::object()), empty);
  EXPECT_EQ(parse_brush_file(empty), (Json{{"samples", Json::array()}, {"patterns", Json::array()}, {"list", Json::array()}}));
}

TEST(BrushBlocks, EmptyBlocksContributeNothingAndTrailingBlocksAreIgnored) {
  Fixture file;
  file.raw(block_file(2, {}, {}, {})).ascii("8BIMphry").u32(4).u32(16);
  EXPECT_EQ(parse_brush_file(file), (Json{{"samples", Json::array()}, {"patterns", Json::array()}, {"list", Json::array()}}));
}

TEST(BrushBlocks, TipsAreWrittenWithTheirDiameterAsDmtr) {
  Json only_diameter = tip("sampledBrush", 0, {{"diameter", unit("#Pxl", 40)}});
  only_diameter.erase("Dmtr");
  Json stale = tip("computedBrush", 12, {{"diameter", unit("#Pxl", 30)}});
  const Json record = {{"list", Json::array({preset("New", only_diameter), preset("Edited", stale)})}};
  const Json before = record;
  const Json read = parse_brush_file(serialize_brush_file(record));
  EXPECT_EQ(record, before);

  const Json& first = read["list"][0]["v"]["Brsh"]["v"];
  EXPECT_EQ(first["Dmtr"], unit("#Pxl", 40));
  std::vector<std::string> keys;
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"classID", "Angl", "Spcn", "Intr", "Dmtr", "diameter"}));
  EXPECT_EQ(read["list"][1]["v"]["Brsh"]["v"]["Dmtr"], unit("#Pxl", 30));
}

TEST(BrushFile, DamagedFilesFailWithTheirReason) {
  const Bytes image = ramp(4);
  Bytes short_image = sampled_tip_entry(2, 25, {0, 0, 2, 2}, image);
  short_image.pop_back();
  short_image[5] -= 1;  // the entry size still matches its data
  Bytes long_key = brush_list_block(Json::array());
  long_key[4 + 4 + 2 + 2] = 0xFF;  // the class id's key length, after the version and the empty name
  Bytes cut_desc = block_file(2, {}, {}, brush_list_block(Json::array()));
  cut_desc[4 + 12 + 12 + 11] -= 1;  // the descriptor block's size
  cut_desc.push_back(0);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"no header", Fixture().u16(2), "abr: unexpected end of data"},
      {"entry past the end", tip_list(2, {Fixture().u16(2).u32(100).zeros(10)}), "abr: tip entry runs past the end of the data"},
      {"image past its entry", tip_list(2, {short_image}), "abr: unexpected end of data"},
      {"negative bounds", tip_list(2, {sampled_tip_entry(2, 25, {0, 0, -2, 2}, {})}), "abr: negative tip bounds"},
      {"bad depth", tip_list(1, {sampled_tip_entry(1, 25, {0, 0, 1, 1}, {1}, 4)}), "psd-channel: unsupported bit depth 4"},
      {"block past the end", Fixture().u16(6).u16(2).ascii("8BIMsamp").u32(9).zeros(8), "abr: block runs past the end of the data"},
      {"two blocks only", Fixture().u16(6).u16(2).ascii("8BIMsamp").u32(0).ascii("8BIMpatt").u32(0), "abr: unexpected end of data"},
      {"no Brsh", block_file(2, {}, {}, test::versioned_descriptor({{"classID", "null"}})), "abr: the descriptor block has no Brsh list"},
      {"key too long", block_file(2, {}, {}, long_key), "psd-descriptor: OSKey length out of range"},
      {"descriptor past its block", cut_desc, "psd-descriptor: unexpected end of data"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.error) << c.what;
}

TEST(BrushFile, TheRealLibrariesReadAndSurviveARoundTrip) {
  const Json simple = parse_brush_file(test::read_testdata("brushes-simple.abr"));
  EXPECT_EQ(simple["samples"], Json::array());
  ASSERT_EQ(simple["list"].size(), 1u);
  EXPECT_EQ(simple["list"][0]["v"]["Nm"]["v"], "Soft Round");
  EXPECT_EQ(simple["list"][0]["v"]["Brsh"]["v"]["classID"], "computedBrush");
  EXPECT_EQ(simple["list"][0]["v"]["Brsh"]["v"]["Dmtr"], unit("#Pxl", 30));

  const Json both = parse_brush_file(test::read_testdata("brushes-sample-and-pattern.abr"));
  ASSERT_EQ(both["samples"].size(), 1u);
  EXPECT_EQ(both["samples"][0]["id"], "a8f34db0-4814-634e-807c-c61aecde18fd");
  EXPECT_EQ(both["samples"][0]["boundsRect"], to_json(Rect{2, 1, 112, 105}));
  ASSERT_EQ(both["patterns"].size(), 1u);
  EXPECT_EQ(both["patterns"][0]["name"], "Bobbys Paint");
  EXPECT_EQ(both["patterns"][0]["pixelData"][1], to_json(Rect{0, 0, 595, 597}));
  ASSERT_EQ(both["list"].size(), 1u);
  const Json& leaf = both["list"][0]["v"];
  EXPECT_EQ(leaf["Nm"]["v"], "Bobbys Brush 743");
  EXPECT_EQ(leaf["Brsh"]["v"]["sampledData"]["v"], both["samples"][0]["id"]);
  EXPECT_TRUE(leaf.contains("toolOptions"));  // a key outside the schema is kept

  for (const Json* library : {&simple, &both}) {
    const Bytes written = serialize_brush_file(*library);
    const Json again = parse_brush_file(written);
    EXPECT_EQ(again, *library);
    EXPECT_EQ(serialize_brush_file(again), written);
  }
}

}  // namespace
}  // namespace qv::presets
