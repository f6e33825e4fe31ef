#include <gtest/gtest.h>

#include "core/error.hpp"
#include "presets/gradient_file.hpp"
#include "presets_fixtures.hpp"
#include "psd/descriptor_codec.hpp"
#include "psd/gradient_parser.hpp"

namespace qv::presets {
namespace {

using test::Fixture;
using test::typed;

// A stop list: one colour stop per (location, red) pair, one opaque end stop.
Bytes stop_list(std::initializer_list<std::pair<std::int32_t, std::uint16_t>> colours) {
  Fixture f;
  f.u16(static_cast<std::uint16_t>(colours.size()));
  for (const auto& [location, red] : colours) f.i32(location).i32(50).u16(0).u16(red).u16(0).u16(0).u16(0).u16(0);
  f.u16(1).i32(4096).i32(50).u16(255);
  return f;
}

Bytes flat_file(std::uint16_t version, const std::vector<std::pair<Bytes, Bytes>>& named_stops) {
  Fixture f;
  f.ascii("8BGR").u16(version).u16(static_cast<std::uint16_t>(named_stops.size()));
  for (const auto& [name, stops] : named_stops)
    f.u8(static_cast<std::uint8_t>(name.size())).raw(name).raw(stops).raw({1, 2, 3, 4, 5, 6});
  return f;
}

Json gradient(const std::string& name, double red) {
  return {{"classID", "Grdn"},
          {"Nm", typed("TEXT", name)},
          {"GrdF", typed("enum", {{"GrdF", "CstS"}})},
          {"Clrs", typed("VlLs", Json::array({typed("Objc", {{"classID", "Clrt"},
                                                            {"Clr", typed("Objc", {{"classID", "RGBC"}, {"Rd", typed("doub", red)}})},
                                                            {"Lctn", typed("long", 0)}})}))},
          {"laterKey", typed("UntF", {{"type", "#Prc"}, {"val", 3.5}})}};
}

Bytes descriptor_file(std::uint16_t version, const Json& root) {
  return Fixture().ascii("8BGR").u16(version).raw(test::versioned_descriptor(root));
}

Json gradient_list_root(const Json& gradients) {
  Json items = Json::array();
  for (const Json& g : gradients) items.push_back(typed("Objc", {{"classID", "Grdn"}, {"Grad", typed("Objc", g)}}));
  return {{"classID", "null"}, {"GrdL", typed("VlLs", items)}};
}

std::string error_of(const Bytes& bytes) {
  try {
    parse_gradient_file(bytes);
  } catch (const Error& e) {
    return e.what();
  }
  return "no error";
}

TEST(GradientFile, VersionsUpTo3AreFlatListsWithSixBytesAfterEachEntry) {
  const Bytes first = stop_list({{0, 0}, {4096, 65535}});
  const Bytes second = stop_list({{2048, 32768}});
  const Json expected = Json::array({psd::parse_gradient_entry(first, 0, "Café").gradient,
                                     psd::parse_gradient_entry(second, 0, "Second").gradient});
  for (std::uint16_t version : {1, 2, 3}) {
    const Bytes file = flat_file(version, {{{'C', 'a', 'f', 0xE9}, first}, {{'S', 'e', 'c', 'o', 'n', 'd'}, second}});
    EXPECT_EQ(parse_gradient_file(file), expected) << version;
  }
}

TEST(GradientFile, LaterVersionsHoldTheGradientsInADescriptorList) {
  const Json gradients = Json::array({gradient("One", 10), gradient("Two", 200)});
  for (std::uint16_t version : {4, 5, 9})
    EXPECT_EQ(parse_gradient_file(descriptor_file(version, gradient_list_root(gradients))), gradients) << version;
}

TEST(GradientFile, WrittenFilesAreVersion5AndReadBackToTheSameDescriptors) {
  const Json gradients = Json::array({gradient("One", 10), gradient("Two", 200)});
  const Bytes file = serialize_gradient_file(gradients);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 10), Fixture().ascii("8BGR").u16(5).u32(16).bytes());
  const Json root = psd::parse_descriptor(file, 10).descriptor;
  EXPECT_EQ(root["classID"], "null");
  EXPECT_FALSE(root.contains("__name"));
  for (const Json& item : root["GrdL"]["v"]) {
    EXPECT_EQ(item["v"]["__name"], "Gradient ");
    EXPECT_EQ(item["v"]["classID"], "Grdn");
  }
  EXPECT_EQ(parse_gradient_file(file), gradients);
  EXPECT_EQ(serialize_gradient_file(parse_gradient_file(file)), file);
  // Flat-list gradients are written in the descriptor form.
  const Json flat = parse_gradient_file(flat_file(3, {{{'F'}, stop_list({{0, 100}})}}));
  EXPECT_EQ(parse_gradient_file(serialize_gradient_file(flat)), flat);
  EXPECT_EQ(parse_gradient_file(serialize_gradient_file(Json::array())), Json::array());
}

TEST(GradientFile, DamagedFilesFailWithTheirReason) {
  Bytes no_trailer = flat_file(3, {{{'A'}, stop_list({{0, 0}})}});
  no_trailer.resize(no_trailer.size() - 2);
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"no colour stops", flat_file(2, {{{'A'}, Fixture().u16(0).u16(0)}}), "psd-gradient: no color stops"},
      {"stops cut short", Fixture().ascii("8BGR").u16(3).u16(1).u8(0).u16(2).zeros(20), "psd-gradient: unexpected end of data"},
      {"trailer cut short", no_trailer, "grd: unexpected end of data"},
      {"more entries than data", Fixture().ascii("8BGR").u16(3).u16(2).raw(flat_file(3, {{{'A'}, stop_list({{0, 0}})}})).bytes(), "grd: unexpected end of data"},
      {"no GrdL", descriptor_file(5, {{"classID", "null"}, {"Grdl", typed("VlLs", Json::array())}}), "grd: no gradient list"},
      {"entry without Grad", descriptor_file(5, {{"classID", "null"}, {"GrdL", typed("VlLs", Json::array({typed("long", 1)}))}}),
       "grd: gradient list entry without a gradient"},
      {"no header", Fixture().ascii("8BGR").u8(0), "grd: unexpected end of data"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.error) << c.what;
}

TEST(GradientFile, TheRealLibrariesReadAndSurviveARoundTrip) {
  struct Case {
    const char* file;
    std::size_t count;
    const char* first_name;
  } cases[] = {
      {"gradients-35.grd", 10, "Custom"},
      {"gradients-custom-rgb.grd", 1, "My Custom Gradient 3-RGB"},
      {"gradients-kiwi.grd", 1, "Kiwi"},
  };
  for (const Case& c : cases) {
    const Json gradients = parse_gradient_file(test::read_testdata(c.file));
    ASSERT_EQ(gradients.size(), c.count) << c.file;
    EXPECT_EQ(gradients[0]["Nm"]["v"], c.first_name) << c.file;
    for (const Json& g : gradients) {
      EXPECT_EQ(g["classID"], "Grdn");
      EXPECT_GE(g["Clrs"]["v"].size(), 2u) << c.file;
    }
    EXPECT_EQ(parse_gradient_file(serialize_gradient_file(gradients)), gradients) << c.file;
  }
}

}  // namespace
}  // namespace qv::presets
