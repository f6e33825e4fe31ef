#include <gtest/gtest.h>

#include <cmath>

#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "core/notice.hpp"
#include "path/path_records.hpp"
#include "psd/descriptor_codec.hpp"
#include "psd/gradient_parser.hpp"
#include "psd/layer_effects.hpp"
#include "psd/path_record_codec.hpp"
#include "psd/pattern_parser.hpp"
#include "psd/resource_parser.hpp"
#include "psd/sample_list_codec.hpp"
#include "psd/swatch_color_codec.hpp"
#include "test_support.hpp"

namespace qv::psd {
namespace {

using test::Fixture;
using test::typed;

const std::string kUuid = "a8f34db0-4814-634e-807c-c61aecde18fd";

Json sample_json(const std::string& id, Rect bounds, Bytes channel) {
  return {{"id", id}, {"boundsRect", to_json(bounds)}, {"channel", binary_json(std::move(channel))}};
}

// The full brush-library sample record, field by field.
Bytes full_sample_record(const std::string& id, Rect bounds, const Bytes& image) {
  Fixture content;
  content.u8(static_cast<std::uint8_t>(id.size())).ascii(id);
  if (id.size() % 2 == 0) content.u8(0);
  const std::size_t id_bytes = content.size();
  const auto rect = [&](Fixture& f) {
    f.i32(bounds.y).i32(bounds.x).i32(bounds.y + bounds.height).i32(bounds.x + bounds.width);
  };
  const std::uint32_t length = static_cast<std::uint32_t>(id_bytes + 7 + 4 + 16 + 4 + 224 + 4 + 4 +
                                                          16 + 2 + 1 + image.size() + 8);
  content.raw({1, 0, 0}).u32(3).u32(length - static_cast<std::uint32_t>(11 + id_bytes));
  rect(content);
  content.u32(56);
  for (int i = 0; i < 55; ++i) content.u32(0);
  content.u32(1).u32(length - static_cast<std::uint32_t>(267 + id_bytes)).u32(8);
  rect(content);
  content.u16(8).u8(1).raw(image).zeros(8);
  Fixture record;
  record.u32(length).raw(content.bytes());
  while (record.size() % 4) record.u8(0);
  return record;
}

TEST(SampleList, FullRecordsReadAndWriteByteForByte) {
  const Bytes image = Fixture().u16(2).u16(2).raw({0xFF, 9}).raw({0xFF, 4});  // 2 × 2 PackBits
  const Bytes list = Fixture().raw(full_sample_record(kUuid, {2, 1, 2, 2}, image))
                         .raw(full_sample_record("tip", {0, 0, 2, 2}, image));
  const Json samples = parse_sample_list(list, 0, list.size(), 2);
  EXPECT_EQ(samples, Json::array({sample_json(kUuid, {2, 1, 2, 2}, {9, 9, 4, 4}),
                                  sample_json("tip", {0, 0, 2, 2}, {9, 9, 4, 4})}));
  EXPECT_EQ(sample_list_bytes(samples), list);
  // The grey image starts 320 bytes after the length field for a 36-character id.
  EXPECT_EQ(Bytes(list.begin() + 4 + 320, list.begin() + 4 + 320 + image.size()), image);
}

TEST(SampleList, CompactRecordsOfToolPresetsRead) {
  Fixture content;
  content.u8(3).ascii("abc").zeros(9).i32(0).i32(0).i32(1).i32(3).u16(8).u8(0).raw({5, 6, 7});
  const Bytes list = Fixture().u32(static_cast<std::uint32_t>(content.size())).raw(content.bytes()).zeros(1);
  EXPECT_EQ(parse_sample_list(list, 0, list.size(), kCompactSampleLayout),
            Json::array({sample_json("abc", {0, 0, 3, 1}, {5, 6, 7})}));
}

TEST(SampleList, ARecordLongerThanItsBlockOrALyingCountFails) {
  const Bytes image = Fixture().u16(2).u16(2).raw({0xFF, 9}).raw({0xFF, 4});
  Bytes record = full_sample_record(kUuid, {0, 0, 2, 2}, image);
  EXPECT_THROW(parse_sample_list(record, 0, record.size() - 8, 2), Error);
  Bytes lying = record;
  lying[4 + 38 + 7 + 4 + 16 + 3] = 0xFF;  // the count of 32-bit values
  EXPECT_THROW(parse_sample_list(lying, 0, lying.size(), 2), Error);
}

TEST(SampleList, TheRealLibrarySampleBlockReadsAndWritesBack) {
  const Bytes file = test::read_testdata("brushes-sample-and-pattern.abr");
  ASSERT_GT(file.size(), 7828u);
  // Block "8BIMsamp" right after the 4-byte header.
  ByteReader r(file, "test", 12);
  const std::size_t size = r.u32();
  const Json samples = parse_sample_list(file, 16, size, 2);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0]["id"], kUuid);
  EXPECT_EQ(rect_from_json(samples[0]["boundsRect"]), (Rect{2, 1, 112, 105}));
  EXPECT_EQ(sample_list_bytes(samples), Bytes(file.begin() + 16, file.begin() + 16 + static_cast<std::ptrdiff_t>(size)));
}

Json pattern_json(const std::string& name, const std::string& id, Rect rect, Bytes rgba) {
  return {{"name", name}, {"id", id}, {"pixelData", Json::array({binary_json(std::move(rgba)), to_json(rect)})}};
}

TEST(Patterns, WrittenRecordsReadBackAndRewriteTheSameBytes) {
  const Json pattern = pattern_json("Dots \xE2\x80\xA2", "p-1", {0, 0, 2, 3},
                                    {1, 2, 3, 255, 4, 5, 6, 0, 7, 8, 9, 128, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3});
  const Bytes bytes = pattern_bytes(pattern);
  const PatternRead read = parse_pattern(bytes, 0);
  ASSERT_TRUE(read.pattern);
  EXPECT_EQ(*read.pattern, pattern);
  EXPECT_EQ(read.end, bytes.size());
  EXPECT_EQ(pattern_bytes(*read.pattern), bytes);
}

// A pattern record with raw channel arrays in the given slots.
Bytes pattern_record(std::uint32_t version, std::uint32_t mode, Rect rect,
                     const std::vector<std::pair<std::uint32_t, Bytes>>& arrays, bool palette = false) {
  Fixture f;
  f.u32(version).u32(mode).u16(static_cast<std::uint16_t>(rect.height)).u16(static_cast<std::uint16_t>(rect.width))
      .unicode("p").u8(1).ascii("i");
  if (palette) {
    for (int i = 0; i < 256; ++i) f.u8(static_cast<std::uint8_t>(i)).u8(static_cast<std::uint8_t>(255 - i)).u8(7);
    f.zeros(4);
  }
  Fixture list;
  list.i32(rect.y).i32(rect.x).i32(rect.y + rect.height).i32(rect.x + rect.width).u32(24);
  for (std::uint32_t slot = 0; slot < 26; ++slot) {
    const Bytes* data = nullptr;
    for (const auto& [s, d] : arrays)
      if (s == slot) data = &d;
    if (!data) {
      list.u32(0);
      continue;
    }
    list.u32(1).u32(static_cast<std::uint32_t>(23 + data->size())).u32(8)
        .i32(rect.y).i32(rect.x).i32(rect.y + rect.height).i32(rect.x + rect.width).u16(8).u8(0).raw(*data);
  }
  f.u32(3).u32(static_cast<std::uint32_t>(list.size())).raw(list.bytes());
  return f;
}

TEST(Patterns, GreyIndexedAndRgbRecordsBecomeRgba) {
  const Rect r{0, 0, 2, 1};
  struct Case {
    Bytes record;
    Bytes rgba;
  } cases[] = {
      {pattern_record(1, 1, r, {{0, {10, 200}}}), {10, 10, 10, 255, 200, 200, 200, 255}},
      {pattern_record(1, 2, r, {{0, {3, 250}}}, true), {3, 252, 7, 255, 250, 5, 7, 255}},
      {pattern_record(1, 3, r, {{0, {1, 2}}, {1, {3, 4}}, {2, {5, 6}}, {24, {0, 90}}}),
       {1, 3, 5, 0, 2, 4, 6, 90}},
      {pattern_record(1, 3, r, {{0, {1, 2}}, {1, {3, 4}}, {2, {5, 6}}, {3, {7, 8}}}), {1, 3, 5, 7, 2, 4, 6, 8}},
  };
  for (const Case& c : cases) {
    const PatternRead read = parse_pattern(c.record, 0);
    ASSERT_TRUE(read.pattern);
    EXPECT_EQ(read.end, c.record.size());
    EXPECT_EQ((*read.pattern)["pixelData"][0].get_binary(), c.rgba);
    EXPECT_EQ(rect_from_json((*read.pattern)["pixelData"][1]), r);
  }
}

TEST(Patterns, ExtractSkipsUnknownVersionsUnsupportedModesAndEmptyPatterns) {
  const Rect r{0, 0, 1, 1};
  const auto entry = [](const Bytes& record) {
    Fixture f;
    f.u32(static_cast<std::uint32_t>(record.size())).raw(record);
    while (f.size() % 4) f.u8(0);
    return f.bytes();
  };
  const Bytes block = Fixture()
                          .raw(entry(pattern_record(2, 3, r, {})))
                          .raw(entry(pattern_record(1, 4, r, {{0, {1}}})))
                          .raw(entry(pattern_record(1, 1, {0, 0, 0, 0}, {})))
                          .raw(entry(pattern_record(1, 1, r, {{0, {77}}})));
  NoticeCapture capture;
  const Json patterns = extract_patterns(block, 0, block.size());
  ASSERT_EQ(patterns.size(), 1u);
  EXPECT_EQ(patterns[0]["pixelData"][0].get_binary(), (Bytes{77, 77, 77, 255}));
  EXPECT_EQ(capture.notices(), (std::vector<Notice>{{NoticeKind::Alert, "Unknown version of pattern"},
                                                    {NoticeKind::Log, "Unsupported mode of pattern: 4"}}));
  EXPECT_EQ(extract_patterns(pattern_entries_bytes(patterns), 0, pattern_entries_bytes(patterns).size()), patterns);
  EXPECT_EQ(pattern_entries_bytes(patterns).size() % 4, 0u);
}

TEST(Patterns, TheRealLibraryPatternReads) {
  const Bytes file = test::read_testdata("brushes-sample-and-pattern.abr");
  ByteReader r(file, "test", 12);
  r.skip(r.u32() + 8);
  const std::size_t size = r.u32();
  const Json patterns = extract_patterns(file, r.pos(), size);
  ASSERT_EQ(patterns.size(), 1u);
  EXPECT_EQ(patterns[0]["name"], "Bobbys Paint");
  EXPECT_EQ(patterns[0]["id"], "d667d14d-41d6-894d-b613-58c58768aab0");
  EXPECT_EQ(rect_from_json(patterns[0]["pixelData"][1]), (Rect{0, 0, 595, 597}));
  const Bytes& rgba = patterns[0]["pixelData"][0].get_binary();
  ASSERT_EQ(rgba.size(), 595u * 597 * 4);
  // Written again, it reads back to the same pixels.
  const Bytes again = pattern_entries_bytes(patterns);
  EXPECT_EQ(extract_patterns(again, 0, again.size()), patterns);
}

TEST(Patterns, TruncatedRecordsFail) {
  const Bytes bytes = pattern_bytes(pattern_json("n", "i", {0, 0, 2, 2}, Bytes(16, 9)));
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_THROW(parse_pattern(std::span(bytes).first(n), 0), Error) << n;
  }
}

TEST(Patterns, AChannelArrayReachingPastItsListFails) {
  // The list claims 24 bytes: its rect, its slot count and one "written" flag;
  // the array's own length lies past the list's end.
  const Bytes record = Fixture().u32(1).u32(1).u16(1).u16(1).unicode("p").u8(0)
                           .u32(3).u32(24).i32(0).i32(0).i32(1).i32(1).u32(24).u32(1)
                           .u32(64).zeros(64);
  EXPECT_THROW(parse_pattern(record, 0), Error);
}

TEST(Gradients, AStopListBecomesAGradientDescriptor) {
  const Bytes bytes = Fixture()
                          .raw({0xEE})
                          .u16(2)
                          .i32(0).i32(50).u16(0).u16(65535).u16(0).u16(32896).u16(0).zeros(2)
                          .i32(4096).i32(40).u16(8).u16(10000).zeros(6).zeros(2)
                          .u16(1)
                          .i32(2048).i32(50).u16(128)
                          .raw({0xEE});
  const GradientRead read = parse_gradient_entry(bytes, 1, "Sunset");
  EXPECT_EQ(read.end, bytes.size() - 1);
  const auto stop = [](double r, double g, double b, int location, int midpoint) {
    return typed("Objc", {{"classID", "Clrt"},
                          {"Clr", typed("Objc", {{"classID", "RGBC"}, {"Rd", typed("doub", r)},
                                                 {"Grn", typed("doub", g)}, {"Bl", typed("doub", b)}})},
                          {"Type", typed("enum", {{"Clry", "UsrS"}})},
                          {"Lctn", typed("long", location)},
                          {"Mdpn", typed("long", midpoint)}});
  };
  const Json expected = {
      {"classID", "Grdn"},
      {"Nm", typed("TEXT", "Sunset")},
      {"GrdF", typed("enum", {{"GrdF", "CstS"}})},
      {"Intr", typed("doub", 4096)},
      {"Clrs", typed("VlLs", Json::array({stop(255, 0, 128, 0, 50), stop(0, 0, 0, 4096, 40)}))},
      {"Trns", typed("VlLs", Json::array({typed("Objc", {{"classID", "TrnS"},
                                                          {"Opct", typed("UntF", {{"type", "#Prc"}, {"val", 50}})},
                                                          {"Lctn", typed("long", 2048)},
                                                          {"Mdpn", typed("long", 50)}})}))}};
  EXPECT_EQ(read.gradient, expected);
}

TEST(Gradients, NoColourStopsIsAnError) {
  try {
    parse_gradient_entry(Fixture().u16(0).u16(0), 0, "x");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "psd-gradient: no color stops");
  }
}

TEST(SwatchColours, EverySpaceReadsAsRgb) {
  const struct {
    std::uint16_t space, w, x, y, z;
    double r, g, b;
  } cases[] = {
      {0, 65535, 0, 32896, 0, 255, 0, 128},
      {1, 0, 65535, 65535, 0, 255, 0, 0},            // HSB pure red
      {1, 21845, 65535, 32768, 0, 0, 128.0019, 0},   // hue 120°
      {2, 0, 65535, 65535, 65535, 0, 255, 255},      // pure cyan (0 is full ink)
      {2, 65535, 65535, 65535, 0, 0, 0, 0},          // full black ink
      {7, 10000, 0, 0, 0, 255, 255, 255},            // Lab white
      {7, 0, 0, 0, 0, 0, 0, 0},                      // Lab black
      {8, 0, 0, 0, 0, 255, 255, 255},                // no black
      {8, 10000, 0, 0, 0, 0, 0, 0},                  // full black
  };
  for (const auto& c : cases) {
    const Json rgb = read_swatch_color_at(Fixture().u16(c.space).u16(c.w).u16(c.x).u16(c.y).u16(c.z), 0);
    EXPECT_NEAR(rgb["h"].get<double>(), c.r, 0.6) << c.space;
    EXPECT_NEAR(rgb["l"].get<double>(), c.g, 0.6) << c.space;
    EXPECT_NEAR(rgb["O"].get<double>(), c.b, 0.6) << c.space;
  }
  const Json mid_grey_lab = read_swatch_color_at(Fixture().u16(7).u16(5000).u16(0).u16(0).u16(0), 0);
  EXPECT_NEAR(mid_grey_lab["h"].get<double>(), 119, 1.5);
  EXPECT_THROW(read_swatch_color_at(Fixture().u16(3).zeros(8), 0), Error);
  EXPECT_THROW(read_swatch_color_at(Fixture().u16(0).zeros(7), 0), Error);
}

TEST(SwatchColours, AreWrittenAsRgbAndReadBackInSteps) {
  Bytes bytes(12, 0xEE);
  write_swatch_color_at(bytes, 1, {{"h", 255}, {"l", 127.5}, {"O", 1}});
  EXPECT_EQ(bytes, Fixture().raw({0xEE}).u16(0).u16(65535).u16(32768).u16(257).u16(0).raw({0xEE}).bytes());
  const Json back = read_swatch_color_at(bytes, 1);
  EXPECT_DOUBLE_EQ(back["l"].get<double>(), 32768.0 * 255 / 65535);
  EXPECT_THROW(write_swatch_color_at(bytes, 5, back), Error);
}

TEST(SwatchColours, TheRealSwatchFileHoldsRgbRecords) {
  const Bytes file = test::read_testdata("swatches-arne-16.aco");
  ByteReader r(file, "test");
  ASSERT_EQ(r.u16(), 1);
  const int count = r.u16();
  ASSERT_EQ(count, 16);
  for (int i = 0; i < count; ++i) {
    const Json c = read_swatch_color(r);
    for (const char* k : {"h", "l", "O"}) EXPECT_GE(c[k].get<double>(), 0);
  }
}

Json knot(int type, double x, double y) {
  const Json p = {{"x", x}, {"y", y}};
  return {{"type", type}, {"cp1", p}, {"anchor", p}, {"anchorOut", p}};
}

TEST(PathRecords, EveryRecordTypeReadsAndWritesBack) {
  const auto fixed = [](double v) { return static_cast<std::int32_t>(std::lround(v * 16777216.0)); };
  const Bytes bytes = Fixture()
                          .u16(6).zeros(24)
                          .u16(8).u16(1).zeros(22)
                          .u16(7).i32(0).i32(0).i32(fixed(1)).i32(fixed(1)).i32(fixed(72)).zeros(4)
                          .u16(0).u16(2).zeros(22)
                          .u16(2).i32(fixed(0.25)).i32(fixed(0.5)).i32(fixed(0.25)).i32(fixed(0.5))
                          .i32(fixed(-0.5)).i32(fixed(1.5))
                          .u16(1).i32(fixed(1)).i32(0).i32(fixed(1)).i32(0).i32(fixed(1)).i32(0)
                          .zeros(5);
  const Json records = read_path_points(bytes, 0, bytes.size(), 2, 4);
  const Json expected = Json::array(
      {{{"type", 6}},
       {{"type", 8}, {"fill", 1}},
       {{"type", 7}, {"top", 0}, {"left", 0}, {"bottom", 1}, {"right", 1}, {"resolution", 72}},
       {{"type", 0}, {"length", 2}},
       {{"type", 2}, {"cp1", {{"x", 1}, {"y", 1}}}, {"anchor", {{"x", 1}, {"y", 1}}},
        {"anchorOut", {{"x", 3}, {"y", -2}}}},
       knot(1, 0, 4)});
  EXPECT_EQ(records, expected);
  Bytes out(bytes.size() + 2, 0xEE);
  EXPECT_EQ(write_path_points(out, 2, records, 2, 4), 2 + 6 * 26u);
  EXPECT_EQ(Bytes(out.begin() + 2, out.begin() + 2 + 6 * 26), Bytes(bytes.begin(), bytes.begin() + 6 * 26));
  EXPECT_THROW(write_path_points(out, 10, records, 1, 1), Error);
}

TEST(PathRecords, NonZeroUnusedBytesAreLoggedAndKept) {
  const Bytes bytes = Fixture().u16(0).u16(3).raw({0xFF, 0xFF, 0, 1}).zeros(18);
  NoticeCapture capture;
  const Json records = read_path_points(bytes, 0, 26, 1, 1);
  EXPECT_EQ(capture.notices(), (std::vector<Notice>{{NoticeKind::Log, "path record 0: unused bytes are not zero"}}));
  EXPECT_EQ(records[0]["length"], 3);
  EXPECT_EQ(path_records_bytes(records, 1, 1), bytes);
}

TEST(PathRecords, TheRealShapeLibraryRecordsWriteBackByteForByte) {
  const Bytes file = test::read_testdata("shapes-animals.csh");
  ByteReader r(file, "test", 12);
  NoticeCapture quiet;
  for (int entry = 0; entry < 10; ++entry) {
    const std::uint32_t count = r.u32();
    r.skip(2 * count + (count % 2 ? 2 : 0) + 4);
    const std::uint32_t block = r.u32();
    const std::size_t start = r.pos();
    const std::size_t name = r.u8();
    r.skip(name + 16);
    const std::size_t n = (block - (1 + name + 16)) / 26 * 26;
    const Json records = read_path_points(file, r.pos(), n, 1, 1);
    EXPECT_EQ(path_records_bytes(records, 1, 1), Bytes(file.begin() + static_cast<std::ptrdiff_t>(r.pos()),
                                                       file.begin() + static_cast<std::ptrdiff_t>(r.pos() + n)));
    r.seek(start + block);
  }
}

TEST(PathRecords, TheBuiltInShapeIsAStarSpanningTheUnitSquare) {
  const Json shape = built_in_shape();
  const Json& records = shape["pathRecords"];
  double min_x = 9, max_x = -9, min_y = 9, max_y = -9;
  int knots = 0;
  for (const Json& rec : records) {
    if (!rec.contains("anchor")) continue;
    ++knots;
    const Point p = point_from_json(rec["anchor"]);
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
  }
  EXPECT_EQ(knots, 10);
  EXPECT_NEAR(min_y, 0, 1e-9);
  EXPECT_NEAR(max_y, 1, 1e-9);
  EXPECT_NEAR(min_x, 0, 1e-9);
  EXPECT_NEAR(max_x, 1, 1e-9);
  // It survives the record codec.
  const Bytes bytes = path_records_bytes(records, 1, 1);
  EXPECT_EQ(read_path_points(bytes, 0, bytes.size(), 1, 1).size(), records.size());
}

TEST(PathRecords, KnotPointsFlattenTransformAndBound) {
  const Json records = Json::array({{{"type", 0}, {"length", 2}}, knot(2, 1, 2), knot(5, -3, 4)});
  const std::vector<double> coords = path::flatten_path_knot_coords(records);
  EXPECT_EQ(coords, (std::vector<double>{1, 2, 1, 2, 1, 2, -3, 4, -3, 4, -3, 4}));
  const Json moved = path::transform_path_record_coords(records, Matrix2D{2, 0, 0, 1, 10, 0});
  EXPECT_EQ(moved[0], records[0]);
  EXPECT_EQ(moved[2], knot(5, 4, 4));
  EXPECT_EQ(path::bounds_from_coord_pairs(coords), (Json{{"x", -3}, {"y", 2}, {"width", 4}, {"height", 2}}));
  const Json none = path::bounds_from_coord_pairs({});
  EXPECT_LT(none["width"].get<double>(), 0);
  EXPECT_LT(none["height"].get<double>(), 0);
}

TEST(TaggedBlocks, DescriptorAndRawBlocksReadAndWriteBack) {
  const Json hierarchy = {{"classID", "null"},
                          {"hierarchy", typed("VlLs", Json::array({typed("Objc", {{"classID", "preset"}})}))}};
  const Json source = {{"phry", hierarchy}, {"luni", binary_json({0, 0, 0, 1, 0, 65})}};
  const Bytes bytes = tagged_blocks_bytes(source, false);
  const Bytes desc = descriptor_bytes(hierarchy);
  Fixture expected;
  expected.ascii("8BIMphry").u32(static_cast<std::uint32_t>((4 + desc.size() + 3) / 4 * 4)).u32(16).raw(desc);
  while (expected.size() % 4) expected.u8(0);
  expected.ascii("8BIMluni").u32(8).raw({0, 0, 0, 1, 0, 65, 0, 0});
  EXPECT_EQ(bytes, expected.bytes());
  const TaggedBlocks read = read_tagged_blocks(bytes, 0, bytes.size(), false);
  EXPECT_EQ(read.end, bytes.size());
  EXPECT_EQ(read.blocks["phry"], hierarchy);
  EXPECT_EQ(read.blocks["luni"].get_binary(), (Bytes{0, 0, 0, 1, 0, 65, 0, 0}));
}

TEST(TaggedBlocks, AWrongSignatureAlertsAndStopsAndAShortBlockFails) {
  const Bytes good = tagged_blocks_bytes({{"lyid", binary_json({0, 0, 0, 7})}}, false);
  const Bytes bytes = Fixture().raw(good).ascii("junkjunkjunk");
  NoticeCapture capture;
  const TaggedBlocks read = read_tagged_blocks(bytes, 0, bytes.size(), false);
  EXPECT_EQ(read.end, good.size());
  EXPECT_EQ(read.blocks.size(), 1u);
  EXPECT_EQ(capture.notices(), (std::vector<Notice>{{NoticeKind::Alert, "Error in PSD file: wrong signature."}}));
  const Bytes cut = Fixture().ascii("8BIMlyid").u32(40).zeros(8);
  EXPECT_THROW(read_tagged_blocks(cut, 0, cut.size(), false), Error);
}

TEST(TaggedBlocks, LargeDataTagsHave64BitLengthsInPsbFiles) {
  const Json source = {{"Lr16", binary_json({1, 2, 3, 4})}};
  const Bytes psb = tagged_blocks_bytes(source, true);
  EXPECT_EQ(psb, Fixture().ascii("8BIMLr16").u32(0).u32(4).raw({1, 2, 3, 4}).bytes());
  EXPECT_EQ(read_tagged_blocks(psb, 0, psb.size(), true).blocks, source);
  EXPECT_EQ(tagged_blocks_bytes(source, false).size(), 16u);
}

TEST(LayerEffects, SingleEffectsBecomeListsOnReadAndComeBackOnWrite) {
  const auto effect = [](bool present, int size) {
    return typed("Objc", {{"classID", "DrSh"}, {"present", typed("bool", present)}, {"Sz", typed("long", size)}});
  };
  const Json read_form = {{"classID", "Lefx"},
                          {"masterFXSwitch", typed("bool", true)},
                          {"DrSh", effect(true, 5)},
                          {"IrSh", effect(false, 1)},
                          {"solidFillMulti", typed("VlLs", Json::array({effect(true, 2), effect(false, 3)}))},
                          {"OrGl", effect(true, 4)},
                          {"outerGlowMulti", typed("VlLs", Json::array({effect(true, 9)}))}};
  const Json normalized = normalize_layer_effects_on_read(read_form);
  EXPECT_EQ(normalized,
            (Json{{"classID", "Lefx"},
                  {"masterFXSwitch", typed("bool", true)},
                  {"dropShadowMulti", typed("VlLs", Json::array({effect(true, 5)}))},
                  {"solidFillMulti", typed("VlLs", Json::array({effect(true, 2)}))},
                  {"outerGlowMulti", typed("VlLs", Json::array({effect(true, 9)}))}}));
  Json with_empty = normalized;
  with_empty["frameFXMulti"] = typed("VlLs", Json::array());
  with_empty["gradientFillMulti"] = typed("VlLs", Json::array({effect(true, 1), effect(true, 2)}));
  EXPECT_EQ(normalize_layer_effects_on_write(with_empty),
            (Json{{"classID", "Lefx"},
                  {"masterFXSwitch", typed("bool", true)},
                  {"DrSh", effect(true, 5)},
                  {"SoFi", effect(true, 2)},
                  {"OrGl", effect(true, 9)},
                  {"gradientFillMulti", typed("VlLs", Json::array({effect(true, 1), effect(true, 2)}))}}));
  EXPECT_EQ(layer_effect_names()[5], "layerEffects.colourOverlay");
  EXPECT_EQ(layer_effect_names().size(), 10u);
}

TEST(RealDescriptors, GradientAndBrushLibrariesWriteBackByteForByte) {
  for (const char* name : {"gradients-35.grd", "gradients-custom-rgb.grd", "gradients-kiwi.grd"}) {
    const Bytes file = test::read_testdata(name);
    const DescriptorRead read = parse_descriptor(file, 10);
    EXPECT_TRUE(read.descriptor.contains("GrdL")) << name;
    EXPECT_EQ(descriptor_bytes(read.descriptor),
              Bytes(file.begin() + 10, file.begin() + 10 + static_cast<std::ptrdiff_t>(read.consumed)))
        << name;
  }
  const Bytes abr = test::read_testdata("brushes-sample-and-pattern.abr");
  const std::size_t desc = 1073796 + 4;
  const DescriptorRead read = parse_descriptor(abr, desc);
  EXPECT_EQ(descriptor_bytes(read.descriptor),
            Bytes(abr.begin() + desc, abr.begin() + static_cast<std::ptrdiff_t>(desc + read.consumed)));
}

}  // namespace
}  // namespace qv::psd
