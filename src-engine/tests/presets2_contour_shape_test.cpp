#include <gtest/gtest.h>

#include <cmath>

#include "core/error.hpp"
#include "presets2_support.hpp"
#include "core/notice.hpp"
#include "presets/contour_file.hpp"
#include "presets/shape_file.hpp"
#include "presets_fixtures.hpp"

namespace qv::presets {
namespace {

using test::error_of;
using test::expect_errors;
using test::Fixture;
using test::typed;

// ---- contours ---------------------------------------------------------------

struct FilePoint {
  std::uint16_t input, output;
  std::uint8_t continuity;
};

Fixture& contour_entry(Fixture& f, std::uint32_t format, const std::string& name,
                       const std::vector<FilePoint>& points) {
  f.u32(format).unicode(name).u16(2).u16(static_cast<std::uint16_t>(points.size()));
  for (const FilePoint& p : points) f.u16(p.output).u16(p.input);
  if (format == 2)
    for (const FilePoint& p : points) f.u8(p.continuity);
  return f.u32(0xAAAAAAAA).u32(0x55555555);
}

Json contour(const std::string& name, const std::vector<std::tuple<double, double, bool>>& points) {
  Json curve = Json::array();
  for (const auto& [input, output, smooth] : points)
    curve.push_back(typed("Objc", {{"classID", "CrPt"},
                                   {"Hrzn", typed("doub", input)},
                                   {"Vrtc", typed("doub", output)},
                                   {"Cnty", typed("bool", smooth)}}));
  return {{"classID", "ShpC"}, {"Nm", typed("TEXT", name)}, {"Crv", typed("VlLs", curve)}};
}

TEST(ContourFile, ReadsBothEntryFormatsWithOutputBeforeInput) {
  Fixture f;
  f.ascii("8BFS").u16(7).u32(2);
  contour_entry(f, 1, "Linear", {{0, 0, 0}, {255, 255, 0}});
  contour_entry(f, 2, "Cone – Inverted", {{0, 255, 1}, {128, 10, 0}, {255, 200, 2}});
  const Json expected = Json::array({contour("Linear", {{0, 0, true}, {255, 255, true}}),
                                     contour("Cone – Inverted", {{0, 255, true}, {128, 10, false}, {255, 200, false}})});
  EXPECT_EQ(parse_contour_file(f), expected);
}

TEST(ContourFile, WritesFormat2WithWholeCoordinatesAndReadsBack) {
  const Json contours = Json::array({contour("Ring", {{0, 0, true}, {127.9, 64.5, false}, {255, 255, true}})});
  const Bytes file = serialize_contour_file(contours);
  Fixture expected;
  expected.ascii("8BFS").u16(1).u32(1).u32(2).unicode("Ring").u16(2).u16(3);
  expected.u16(0).u16(0).u16(64).u16(127).u16(255).u16(255).u8(1).u8(0).u8(1).u32(0).u32(0);
  EXPECT_EQ(file, expected.bytes());
  EXPECT_EQ(parse_contour_file(file), Json::array({contour("Ring", {{0, 0, true}, {127, 64, false}, {255, 255, true}})}));
  EXPECT_EQ(serialize_contour_file(Json::array()), Fixture().ascii("8BFS").u16(1).u32(0).bytes());
}

TEST(ContourFile, Errors) {
  Fixture unknown;
  unknown.ascii("8BFS").u16(1).u32(1);
  contour_entry(unknown, 3, "X", {});
  Fixture many;
  many.ascii("8BFS").u16(1).u32(2);
  contour_entry(many, 1, "Only one", {{0, 0, 0}});
  Fixture short_points;
  short_points.ascii("8BFS").u16(1).u32(1).u32(2).unicode("X").u16(2).u16(1000).u16(5);
  const Json no_curve = Json::array({Json{{"classID", "ShpC"}, {"Nm", typed("TEXT", "X")}}});
  const Json bad_point = Json::array({Json{{"classID", "ShpC"},
                                           {"Crv", typed("VlLs", Json::array({typed("Objc", {{"classID", "CrPt"}})}))}}});
  expect_errors({
      {[&] { parse_contour_file(unknown); }, "Unknown contour entry format: 3"},
      {[&] { parse_contour_file(many); }, "shc: unexpected end of data"},
      {[&] { parse_contour_file(short_points); }, "shc: unexpected end of data"},
      {[&] { parse_contour_file(Fixture().ascii("8BF")); }, "shc: unexpected end of data"},
      {[&] { serialize_contour_file(Json::object()); }, "shc: expected a list of contours"},
      {[&] { serialize_contour_file(no_curve); }, "shc: contour without a curve list"},
      {[&] { serialize_contour_file(bad_point); }, "shc: curve point without a numeric Vrtc"},
  });
}

// ---- custom shapes ----------------------------------------------------------

constexpr double kFixed = 16777216.0;

Fixture& knot(Fixture& f, std::uint16_t type, double x, double y) {
  f.u16(type);
  for (int i = 0; i < 3; ++i) f.i32(static_cast<std::int32_t>(y * kFixed)).i32(static_cast<std::int32_t>(x * kFixed));
  return f;
}

// Label, the 32-bit 1, the block length, then the block: name, bounds, records, padding.
Fixture& shape_entry(Fixture& f, const std::string& label, const std::string& name, const Rect& bounds,
                     const Bytes& records, std::size_t padding) {
  f.unicode(label);
  if ((label.size() + 1) % 2) f.zeros(2);
  f.u32(1).u32(static_cast<std::uint32_t>(1 + name.size() + 16 + records.size() + padding));
  f.u8(static_cast<std::uint8_t>(name.size())).ascii(name);
  test::psd_rect(f, bounds).raw(records).zeros(padding);
  return f;
}

Bytes box_records(double left, double top, double right, double bottom) {
  Fixture r;
  r.u16(6).zeros(24);  // fill rule
  r.u16(0).u16(2).zeros(22);  // subpath of two knots
  knot(r, 1, left, top);
  knot(r, 2, right, bottom);
  return r;
}

Json point(double x, double y) { return {{"x", x}, {"y", y}}; }

TEST(ShapeFile, LabelsArePaddedToFourBytesAndBlocksSkipTheirPadding) {
  Fixture f;
  f.ascii("cush").u32(2).u32(2);
  shape_entry(f, "Even", "star-id", {1, 2, 30, 40}, box_records(-2, -2, 13, 37), 3);
  shape_entry(f, "Odd", "x", {0, 0, 5, 5}, box_records(0, 0, 4, 2), 0);
  const Json shapes = parse_shape_file(f);
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0]["categoryName"], "Even");
  EXPECT_EQ(shapes[0]["shapeName"], "star-id");
  EXPECT_EQ(shapes[0]["boundsRect"], to_json(Rect{1, 2, 30, 40}));
  EXPECT_EQ(shapes[1]["categoryName"], "Odd");
  EXPECT_EQ(shapes[1]["shapeName"], "x");
  for (const Json& shape : shapes) {
    const Json& records = shape["pathRecords"];
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0]["type"], 6);
    EXPECT_EQ(records[1], Json({{"type", 0}, {"length", 2}}));
    // The knots span the unit square, whatever box they had in the file.
    EXPECT_EQ(records[2]["anchor"], point(0, 0));
    EXPECT_EQ(records[3]["anchor"], point(1, 1));
  }
}

TEST(ShapeFile, WrittenEntriesArePaddedAndReadBack) {
  Fixture f;
  f.ascii("cush").u32(2).u32(2);
  shape_entry(f, "Bone", "26a9b56b-d040-11d5-a39c-fd27718ef272", {155, 135, 194, 90}, box_records(0, 0, 1, 1), 0);
  shape_entry(f, "Odd", "x", {0, 0, 5, 5}, box_records(0, 0, 4, 2), 0);
  const Json shapes = parse_shape_file(f);
  const Bytes file = serialize_shape_file(shapes);
  EXPECT_EQ(parse_shape_file(file), shapes);
  // Every entry starts on a multiple of 4 and the file ends on one.
  ByteReader r(file, "test", 12);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(r.pos() % 4, 0u);
    const std::uint32_t units = r.u32();
    r.skip(units * 2 + (units % 2 ? 2 : 0));
    EXPECT_EQ(r.u32(), 1u);
    const std::uint32_t block = r.u32();
    EXPECT_EQ(block % 4, 0u);
    r.skip(block);
  }
  EXPECT_TRUE(r.at_end());
  EXPECT_EQ(file.size() % 4, 0u);
  EXPECT_EQ(serialize_shape_file(Json::array()), Fixture().ascii("cush").u32(2).u32(0).bytes());
}

TEST(ShapeFile, ShapeBlocksReadAtAnOffset) {
  Fixture f;
  f.zeros(6);
  const std::size_t at = f.size();
  f.u32(1).u32(1 + 1 + 16 + 52).u8(1).ascii("s");
  const Bytes records = box_records(3, 3, 5, 9);
  test::psd_rect(f, {0, 0, 8, 8}).raw(Bytes(records.begin() + 52, records.end()));
  const ShapeBlockRead read = parse_shape_block(f, at, "Shape");
  EXPECT_EQ(read.end, f.size());
  EXPECT_EQ(read.entry["categoryName"], "Shape");
  EXPECT_EQ(read.entry["pathRecords"][1]["anchorOut"], point(1, 1));
}

TEST(ShapeFile, Errors) {
  Fixture long_block;
  long_block.ascii("cush").u32(2).u32(1).unicode("A").u32(1).u32(1000).u8(0);
  Fixture short_name;
  short_name.ascii("cush").u32(2).u32(1).unicode("A").u32(1).u32(4).u8(9).ascii("abc");
  Fixture missing;
  missing.ascii("cush").u32(2).u32(3);
  shape_entry(missing, "One", "1", {0, 0, 1, 1}, {}, 0);
  expect_errors({
      {[&] { parse_shape_file(long_block); }, "csh: shape block runs past the end of the data"},
      {[&] { parse_shape_file(short_name); }, "csh: unexpected end of data"},
      {[&] { parse_shape_file(missing); }, "csh: unexpected end of data"},
      {[&] { parse_shape_block(missing, 5000, "x"); }, "csh: unexpected end of data"},
      {[&] { serialize_shape_file(Json::array({Json{{"categoryName", "A"}}})); }, "csh: missing shapeName"},
  });
}

TEST(ShapeFile, RealLibrary) {
  NoticeCapture notices;
  const Json shapes = parse_shape_file(test::read_testdata("shapes-animals.csh"));
  // Its subpath records carry flags in bytes the format leaves unused: logged, and read all the same.
  ASSERT_FALSE(notices.notices().empty());
  for (const Notice& n : notices.notices())
    EXPECT_EQ(n, (Notice{NoticeKind::Log, "path record 0: unused bytes are not zero"}));
  std::vector<std::string> labels;
  for (const Json& s : shapes) labels.push_back(s["categoryName"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"Bone", "Fish", "Cat", "Dog", "Snail", "Rabbit", "Bird 1", "Bird 2",
                                               "Dog Print", "Cat Print"}));
  EXPECT_EQ(shapes[0]["shapeName"], "26a9b56b-d040-11d5-a39c-fd27718ef272");
  EXPECT_EQ(shapes[0]["boundsRect"], to_json(Rect{155, 135, 194, 90}));
  for (const Json& shape : shapes) {
    double low = 1, high = 0;
    std::size_t knots = 0;
    for (const Json& record : shape["pathRecords"]) {
      if (!record.contains("anchor")) continue;
      ++knots;
      for (const char* p : {"cp1", "anchor", "anchorOut"})
        for (const char* axis : {"x", "y"}) {
          low = std::min(low, record[p][axis].get<double>());
          high = std::max(high, record[p][axis].get<double>());
        }
    }
    EXPECT_GT(knots, 3u) << shape["categoryName"];
    EXPECT_DOUBLE_EQ(low, 0) << shape["categoryName"];
    EXPECT_DOUBLE_EQ(high, 1) << shape["categoryName"];
  }
  // Written back, the unit-square coordinates stay in place up to the 8.24 fixed point.
  const Json back = parse_shape_file(serialize_shape_file(shapes));
  ASSERT_EQ(back.size(), shapes.size());
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    EXPECT_EQ(back[i]["boundsRect"], shapes[i]["boundsRect"]);
    const Json& before = shapes[i]["pathRecords"];
    const Json& after = back[i]["pathRecords"];
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k) {
      if (!before[k].contains("anchor")) {
        EXPECT_EQ(after[k], before[k]);
        continue;
      }
      for (const char* p : {"cp1", "anchor", "anchorOut"})
        for (const char* axis : {"x", "y"})
          EXPECT_NEAR(after[k][p][axis].get<double>(), before[k][p][axis].get<double>(), 1e-6);
    }
  }
}

}  // namespace
}  // namespace qv::presets
