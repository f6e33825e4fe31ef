#include <gtest/gtest.h>

#include "core/error.hpp"
#include "presets/tool_preset_file.hpp"
#include "presets_fixtures.hpp"
#include "psd/path_record_codec.hpp"
#include "psd/pattern_parser.hpp"

namespace qv::presets {
namespace {

using test::Fixture;
using test::typed;

const Bytes kHeader = Fixture().ascii("8BTP").u32(3).u32(1);

// Only "tptp" chunks are padded: readers realign after them alone.
Fixture& chunk(Fixture& f, const char* tag, const Bytes& content, std::uint32_t declared) {
  f.ascii("8BIM").ascii(tag).u32(declared).raw(content);
  while (std::string_view(tag) == "tptp" && f.size() % 4) f.u8(0);
  return f;
}

Fixture& chunk(Fixture& f, const char* tag, const Bytes& content) {
  return chunk(f, tag, content, static_cast<std::uint32_t>(content.size()));
}

Json tool(const char* class_id, double size) {
  return {{"classID", class_id}, {"Sz", test::unit("#Pxl", size)}, {"Md", typed("enum", {{"BlnM", "Nrml"}})}};
}

Bytes presets_content(const std::vector<std::pair<std::string, Json>>& presets) {
  Fixture f;
  f.u32(static_cast<std::uint32_t>(presets.size()));
  for (const auto& [name, descriptor] : presets) f.unicode(name).raw(test::versioned_descriptor(descriptor));
  return f;
}

Json knot(double x1, double y1, double x2, double y2, double x3, double y3) {
  return {{"type", 1}, {"cp1", {{"x", x1}, {"y", y1}}}, {"anchor", {{"x", x2}, {"y", y2}}}, {"anchorOut", {{"x", x3}, {"y", y3}}}};
}

TEST(ToolPresetFile, EveryChunkKindReadsIntoTheBundle) {
  const Json pattern = test::pattern_json("Dots", "p-1", {0, 0, 1, 1}, {1, 2, 3, 255});
  Fixture compact;
  compact.u8(4).ascii("tip1").u8(0).zeros(9);
  test::psd_rect(compact, {0, 0, 2, 1}).u16(8).u8(0).raw({40, 50});

  const Json records = Json::array({{{"type", 6}}, {{"type", 0}, {"length", 1}}, knot(-2, -2, 13, 37, 5, 5)});
  Fixture shape_block;
  shape_block.u8(5).ascii("star1");
  // Bytes after the last whole record are padding.
  test::psd_rect(shape_block, {1, 2, 30, 40}).raw(psd::path_records_bytes(records, 1, 1)).zeros(4);
  const Bytes shapes = Fixture().u32(9).u32(1).raw(test::length_prefixed(shape_block, false));

  const Json lefx = {{"classID", "Lefx"}, {"DrSh", typed("Objc", {{"classID", "DrSh"}, {"enab", typed("bool", true)}})}};
  const Json style_info = {{"classID", "null"}, {"Nm", typed("TEXT", "Shadowed")}};
  const Json style_effects = {{"classID", "null"}, {"Lefx", typed("Objc", lefx)}};
  const Bytes style_entry = test::length_prefixed(Fixture()
                                                      .u32(0).u32(16)
                                                      .raw(psd::descriptor_bytes(style_info))
                                                      .u32(16)
                                                      .raw(psd::descriptor_bytes(style_effects))
                                                      .u8(0xAA),
                                                  false);

  Fixture file;
  file.raw(kHeader);
  chunk(file, "tppa", psd::pattern_entries_bytes(Json::array({pattern})));
  chunk(file, "tpbd", test::length_prefixed(compact));
  // The declared length of the presets is not used: the reader realigns after them.
  const Bytes presets = presets_content({{"Big brush", tool("PbTl", 90)}, {"Eraser", tool("ErTl", 12)}});
  ASSERT_NE(presets.size() % 4, 0u);
  chunk(file, "tptp", presets, 3);
  chunk(file, "tpsh", shapes);
  chunk(file, "tpst", Fixture().u32(1).raw(style_entry));

  const Json read = parse_tool_preset_file(file);
  EXPECT_EQ(read["patterns"], Json::array({pattern}));
  EXPECT_EQ(read["samples"], Json::array({test::sample_json("tip1", {0, 0, 2, 1}, {40, 50})}));
  EXPECT_EQ(read["list"], Json::array({Json::array({"Big brush", tool("PbTl", 90)}), Json::array({"Eraser", tool("ErTl", 12)})}));
  const Json normalised = Json::array({{{"type", 6}}, {{"type", 0}, {"length", 1}}, knot(0, 0, 1, 1, 7.0 / 15, 7.0 / 39)});
  ASSERT_EQ(read["shapes"].size(), 1u);
  const Json& shape = read["shapes"][0];
  EXPECT_EQ(shape["categoryName"], "Shape");
  EXPECT_EQ(shape["shapeName"], "star1");
  EXPECT_EQ(shape["boundsRect"], to_json(Rect{1, 2, 30, 40}));
  ASSERT_EQ(shape["pathRecords"].size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Json& got = shape["pathRecords"][i];
    const Json& want = normalised[i];
    if (!want.contains("anchor")) {
      EXPECT_EQ(got, want);
      continue;
    }
    for (const char* point : {"cp1", "anchor", "anchorOut"})
      for (const char* axis : {"x", "y"})
        EXPECT_NEAR(got[point][axis].get<double>(), want[point][axis].get<double>(), 1e-7) << point << axis;
  }
  Json read_effects = style_effects;
  read_effects["Lefx"]["v"] = {{"classID", "Lefx"},
                               {"dropShadowMulti", typed("VlLs", Json::array({lefx["DrSh"]}))},
                               {"masterFXSwitch", typed("bool", true)}};
  EXPECT_EQ(read["layerStyles"], Json::array({{{"styleInfo", style_info}, {"styleEffects", read_effects}}}));
}

TEST(ToolPresetFile, AShapeOnOneLineKeepsThatAxisUnscaled) {
  Fixture block;
  block.u8(0);
  test::psd_rect(block, {0, 0, 0, 0}).raw(psd::path_records_bytes(Json::array({knot(3, 4, 3, 9, 3, 6)}), 1, 1)).u8(0);
  Fixture file;
  file.raw(kHeader);
  chunk(file, "tpsh", Fixture().u32(0).u32(1).raw(test::length_prefixed(block, false)));
  const Json read = parse_tool_preset_file(file);
  const Json& knot_read = read["shapes"][0]["pathRecords"][0];
  EXPECT_EQ(knot_read["cp1"], (Json{{"x", 0.0}, {"y", 0.0}}));
  EXPECT_EQ(knot_read["anchor"], (Json{{"x", 0.0}, {"y", 1.0}}));
  EXPECT_NEAR(knot_read["anchorOut"]["y"].get<double>(), 0.4, 1e-7);
}

TEST(ToolPresetFile, WrittenFilesHoldPaddedChunksThatReadBack) {
  EXPECT_EQ(serialize_tool_preset_file({{"samples", Json::array()}, {"patterns", Json::array()}, {"list", Json::array()}}), kHeader);

  const Json list = Json::array({Json::array({"Big brush", tool("PbTl", 90)})});
  Fixture expected;
  expected.raw(kHeader);
  chunk(expected, "tptp", presets_content({{"Big brush", tool("PbTl", 90)}}));
  EXPECT_EQ(serialize_tool_preset_file({{"list", list}, {"shapes", Json::array({1})}}), expected.bytes());

  const Json bundle = {
      {"samples", Json::array({test::sample_json("t-1", {0, 0, 3, 2}, {0, 9, 9, 9, 9, 255}),
                               test::sample_json("t-22", {0, 0, 1, 1}, {128})})},
      {"patterns", Json::array({test::pattern_json("Dots", "p-1", {0, 0, 1, 1}, {1, 2, 3, 255})})},
      {"list", list},
  };
  const Bytes file = serialize_tool_preset_file(bundle);
  EXPECT_EQ(file.size() % 4, 0u);
  Json read = parse_tool_preset_file(file);
  EXPECT_EQ(read["shapes"], Json::array());
  EXPECT_EQ(read["layerStyles"], Json::array());
  read.erase("shapes");
  read.erase("layerStyles");
  EXPECT_EQ(read, bundle);
  EXPECT_EQ(serialize_tool_preset_file(read), file);
}

TEST(ToolPresetFile, DamagedFilesFailWithTheirReason) {
  Fixture unknown;
  chunk(unknown.raw(kHeader), "tpxx", {});
  Fixture long_chunk;
  long_chunk.raw(kHeader).ascii("8BIM").ascii("tppa").u32(8).u32(0);
  Fixture cut_presets;
  cut_presets.raw(kHeader).ascii("8BIM").ascii("tptp").u32(0).u32(2);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"unknown tag", unknown, "Unknown tool-preset chunk tag: tpxx"},
      {"chunk past the end", long_chunk, "tpl: chunk tppa runs past the end of the data"},
      {"chunk header cut short", Fixture().raw(kHeader).ascii("8BIMtp"), "tpl: unexpected end of data"},
      {"presets cut short", cut_presets, "tpl: unexpected end of data"},
      {"no header", Fixture().ascii("8BTP").u32(3), "tpl: unexpected end of data"},
  };
  for (const Case& c : cases) {
    try {
      parse_tool_preset_file(c.bytes);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace qv::presets
