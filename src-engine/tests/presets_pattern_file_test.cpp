#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/notice.hpp"
#include "presets/brush_file.hpp"
#include "presets/pattern_file.hpp"
#include "presets_fixtures.hpp"

namespace qv::presets {
namespace {

using test::Fixture;

Bytes pattern_file(const std::vector<Bytes>& records, std::uint32_t count) {
  Fixture f;
  f.ascii("8BPT").u16(1).u32(count);
  for (const Bytes& r : records) f.raw(r);
  return f;
}

Bytes pattern_file(const std::vector<Bytes>& records) {
  return pattern_file(records, static_cast<std::uint32_t>(records.size()));
}

const Rect kTwoByOne{0, 0, 2, 1};

TEST(PatternFile, GreyIndexedAndRgbRecordsFollowOneAnother) {
  const Bytes file = pattern_file({
      test::pattern_record(1, "Grey", "g", kTwoByOne, {{10, 200}}),
      test::pattern_record(2, "Indexed", "i", kTwoByOne, {{3, 250}}),
      test::pattern_record(3, "Colour", "c", {5, 7, 2, 1}, {{1, 2}, {3, 4}, {5, 6}}, {0, 90}),
  });
  EXPECT_EQ(parse_pattern_file(file), Json::array({
      test::pattern_json("Grey", "g", kTwoByOne, {10, 10, 10, 255, 200, 200, 200, 255}),
      test::pattern_json("Indexed", "i", kTwoByOne, {3, 252, 9, 255, 250, 5, 9, 255}),
      test::pattern_json("Colour", "c", {5, 7, 2, 1}, {1, 3, 5, 0, 2, 4, 6, 90}),
  }));
}

TEST(PatternFile, WrittenFilesReadBackAndRewriteTheSameBytes) {
  const Json patterns = Json::array({
      test::pattern_json("Checker", "c-1", {0, 0, 2, 2}, {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 128}),
      test::pattern_json("Ünïcode ✓", "", {3, 4, 1, 1}, {9, 8, 7, 6}),
  });
  const Bytes file = serialize_pattern_file(patterns);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 10), Fixture().ascii("8BPT").u16(1).u32(2).bytes());
  EXPECT_EQ(parse_pattern_file(file), patterns);
  EXPECT_EQ(serialize_pattern_file(parse_pattern_file(file)), file);

  const Bytes empty = serialize_pattern_file(Json::array());
  EXPECT_EQ(empty, Fixture().ascii("8BPT").u16(1).u32(0).bytes());
  EXPECT_EQ(parse_pattern_file(empty), Json::array());
}

TEST(PatternFile, AnUnknownRecordVersionEndsTheListWithAnAlert) {
  Bytes second = test::pattern_record(1, "Later", "l", kTwoByOne, {{1, 2}});
  second[3] = 2;  // version 2
  const Bytes file = pattern_file({test::pattern_record(1, "First", "f", kTwoByOne, {{5, 6}}), second,
                                   test::pattern_record(1, "Unreachable", "u", kTwoByOne, {{7, 8}})});
  NoticeCapture notices;
  const Json patterns = parse_pattern_file(file);
  ASSERT_EQ(patterns.size(), 1u);
  EXPECT_EQ(patterns[0]["name"], "First");
  EXPECT_EQ(notices.notices(), (std::vector<Notice>{{NoticeKind::Alert, "Unknown version of pattern"}}));
}

TEST(PatternFile, DamagedFilesFail) {
  const Bytes record = test::pattern_record(1, "Grey", "g", kTwoByOne, {{10, 200}});
  Bytes cut = pattern_file({record});
  cut.pop_back();
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"no count", Fixture().ascii("8BPT").u16(1).u16(0), "pat: unexpected end of data"},
      {"more patterns than records", pattern_file({record}, 1000000), "psd-pattern: unexpected end of data"},
      {"record cut short", cut, "psd-pattern: image runs past the pattern"},
  };
  for (const Case& c : cases) {
    try {
      parse_pattern_file(c.bytes);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.what;
    }
  }
}

TEST(PatternFile, TheRealBrushLibraryPatternSurvivesAPatternFile) {
  const Json patterns = parse_brush_file(test::read_testdata("brushes-sample-and-pattern.abr"))["patterns"];
  ASSERT_EQ(patterns.size(), 1u);
  EXPECT_EQ(parse_pattern_file(serialize_pattern_file(patterns)), patterns);
}

}  // namespace
}  // namespace qv::presets
