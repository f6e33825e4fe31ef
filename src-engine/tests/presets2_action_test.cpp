#include <gtest/gtest.h>

#include <functional>

#include "core/error.hpp"
#include "presets2_support.hpp"
#include "presets/action_file.hpp"
#include "presets_fixtures.hpp"
#include "psd/descriptor_codec.hpp"

namespace qv::presets {
namespace {

using test::error_of;
using test::expect_errors;
using test::Fixture;
using test::typed;

Fixture& prefixed(Fixture& f, const std::string& s) { return f.u32(static_cast<std::uint32_t>(s.size())).ascii(s); }

const Json kDescriptor = {{"classID", "Avrg"}, {"Amnt", typed("UntF", {{"type", "#Pxl"}, {"val", 2.5}})}};

// One set holding one action of two steps: an event stored by code with a
// descriptor, and one stored as text without.
Fixture sample_file() {
  Fixture f;
  f.u32(16).unicode("Mine").u8(1).u32(1);
  f.u16(3).u8(1).u8(0).u16(2).unicode("Blur it").u8(0).u32(2);
  f.u8(1).u8(1).u8(2).u8(7).ascii("long").ascii("Avrg");
  prefixed(f, "Average").i32(-1).raw(psd::descriptor_bytes(kDescriptor));
  f.u8(0).u8(0).u8(1).u8(0).ascii("TEXT");
  prefixed(prefixed(f, "make"), "Make").i32(0);
  return f;
}

const Json kSampleSet = {
    {"name", "Mine"},
    {"expanded", true},
    {"children",
     Json::array({Json{{"index", 3},
                       {"shift", true},
                       {"commandKeyEnabled", false},
                       {"color", 2},
                       {"name", "Blur it"},
                       {"expanded", false},
                       {"children", Json::array({Json{{"expanded", true},
                                                      {"enabled", true},
                                                      {"dialogOptionsEnabled", false},
                                                      {"dialogOptions", 7},
                                                      {"uf", "Avrg"},
                                                      {"eventClassName", "Average"},
                                                      {"actionDescriptor", kDescriptor}},
                                                 Json{{"expanded", false},
                                                      {"enabled", false},
                                                      {"dialogOptionsEnabled", true},
                                                      {"dialogOptions", 0},
                                                      {"uf", "make"},
                                                      {"eventClassName", "Make"}}})}}})}};

TEST(ActionFile, ReadsTheSetActionAndStepTree) {
  EXPECT_EQ(parse_action_file(sample_file()), Json::array({kSampleSet}));
}

TEST(ActionFile, WritesCodedEventsAsLongAndOthersAsText) {
  // Flag bytes other than 1 read as false and are written as 0.
  Fixture expected = sample_file();
  Bytes bytes = expected.bytes();
  const std::size_t dialog_flag = 4 + 4 + 10 + 1 + 4 + 2 + 1 + 1 + 2 + 4 + 16 + 1 + 4 + 2;
  ASSERT_EQ(bytes[dialog_flag], 2);
  bytes[dialog_flag] = 0;
  EXPECT_EQ(serialize_action_file(kSampleSet), bytes);
  EXPECT_EQ(parse_action_file(serialize_action_file(kSampleSet)), Json::array({kSampleSet}));

  // Every one of the seven codes goes as "long", anything else as text.
  for (const char* uf : {"LqFy", "Avrg", "GEfc", "PbPl", "Fbrs", "Bokh", "LnCr", "Mk  ", "setd", "convertToProfile"}) {
    Json set = kSampleSet;
    set["children"][0]["children"][0]["uf"] = uf;
    const Bytes file = serialize_action_file(set);
    const bool coded = std::string("LqFy Avrg GEfc PbPl Fbrs Bokh LnCr").find(uf) != std::string::npos;
    const std::size_t encoding = 4 + 4 + 10 + 1 + 4 + 2 + 1 + 1 + 2 + 4 + 16 + 1 + 4 + 4;
    EXPECT_EQ(std::string(file.begin() + encoding, file.begin() + encoding + 4), coded ? "long" : "TEXT") << uf;
    EXPECT_EQ(parse_action_file(file)[0], set) << uf;
  }
}

TEST(ActionFile, Errors) {
  Fixture unknown;
  unknown.u32(16).unicode("S").u8(0).u32(1).u16(0).u8(0).u8(0).u16(0).unicode("A").u8(0).u32(1);
  unknown.u8(0).u8(1).u8(0).u8(0).ascii("enum").ascii("xxxx");
  Fixture lying;
  lying.u32(16).unicode("S").u8(0).u32(1000);
  Fixture long_text;
  long_text.u32(16).unicode("S").u8(0).u32(1).u16(0).u8(0).u8(0).u16(0).unicode("A").u8(0).u32(1);
  long_text.u8(0).u8(1).u8(0).u8(0).ascii("TEXT").u32(0x7FFFFFFF).ascii("make");
  Json bad_index = kSampleSet;
  bad_index["children"][0]["index"] = 70000;
  Json bad_children = kSampleSet;
  bad_children["children"] = "none";
  Json bad_descriptor = kSampleSet;
  bad_descriptor["children"][0]["children"][0]["actionDescriptor"] = Json{{"classID", "x"}, {"key", 5}};
  expect_errors({
      {[&] { parse_action_file(unknown); }, "Unknown action step name encoding: enum"},
      {[&] { parse_action_file(lying); }, "atn: unexpected end of data"},
      {[&] { parse_action_file(long_text); }, "atn: text runs past the end of the data"},
      {[&] { parse_action_file(Fixture().u32(16).u32(3).u16(65)); }, "atn: unexpected end of data"},
      {[&] { serialize_action_file(bad_index); }, "atn: index must be a whole number from 0 to 65535"},
      {[&] { serialize_action_file(bad_children); }, "atn: expected a list of children"},
      {[&] { serialize_action_file(bad_descriptor); }, "psd-descriptor: key key has no typed value"},
  });
}

TEST(ActionFile, LengthPrefixedStrings) {
  const Bytes bytes = Fixture().u16(0xFFFF).raw(length_prefixed_string_bytes("Café"));
  EXPECT_EQ(bytes, Fixture().u16(0xFFFF).u32(4).raw({'C', 'a', 'f', 0xE9}).bytes());
  const LengthPrefixedString read = read_length_prefixed_string(bytes, 2);
  EXPECT_EQ(read.str, "Café");
  EXPECT_EQ(read.length, 8u);
  EXPECT_EQ(error_of([&] { read_length_prefixed_string(Fixture().u32(100).ascii("ab"), 0); }),
            "atn: text runs past the end of the data");
  EXPECT_EQ(error_of([&] { read_length_prefixed_string(bytes, 99); }), "atn: unexpected end of data");
}

TEST(ActionFile, RealLibrary) {
  const Bytes file = test::read_testdata("actions-bjango.atn");
  const Json sets = parse_action_file(file);
  ASSERT_EQ(sets.size(), 1u);
  const Json& set = sets[0];
  EXPECT_EQ(set["name"], "Bjango Actions");
  const Json& actions = set["children"];
  ASSERT_EQ(actions.size(), 32u);
  EXPECT_EQ(actions[0]["name"], "Pixel Snapping On");
  EXPECT_EQ(actions[0]["index"], 15);
  EXPECT_EQ(actions[0]["color"], 6);
  EXPECT_EQ(actions[1]["shift"], true);
  EXPECT_EQ(actions[2]["name"], "✎  512×512");
  EXPECT_EQ(actions[31]["name"], "Create White Background");
  const Json& step = actions[0]["children"][0];
  EXPECT_EQ(step["uf"], "set");
  EXPECT_EQ(step["eventClassName"], "Set");
  EXPECT_EQ(step["enabled"], true);
  EXPECT_EQ(step["actionDescriptor"]["classID"], "setd");
  std::size_t steps = 0;
  for (const Json& action : actions) steps += action["children"].size();
  EXPECT_EQ(steps, 156u);
  const Json& copy_merged = actions[9]["children"][2];
  EXPECT_EQ(copy_merged["uf"], "copyMerged");
  EXPECT_FALSE(copy_merged.contains("actionDescriptor"));
  // Written back it is the same tree (and the same size: only key spellings differ).
  const Bytes written = serialize_action_file(set);
  EXPECT_EQ(written.size(), file.size());
  EXPECT_EQ(parse_action_file(written), sets);
}

}  // namespace
}  // namespace qv::presets
