#include <gtest/gtest.h>

#include "core/error.hpp"
#include "presets/style_file.hpp"
#include "presets_fixtures.hpp"
#include "psd/pattern_parser.hpp"

namespace qv::presets {
namespace {

using test::Fixture;
using test::typed;

Json effect(const char* class_id, bool present, double opacity) {
  return typed("Objc", {{"classID", class_id},
                        {"enab", typed("bool", true)},
                        {"present", typed("bool", present)},
                        {"Opct", test::unit("#Prc", opacity)}});
}

Json info(const std::string& name) {
  return {{"classID", "null"}, {"Nm", typed("TEXT", name)}, {"Idnt", typed("TEXT", "id-" + name)}};
}

Json effects_of(Json lefx) { return {{"classID", "null"}, {"Lefx", typed("Objc", std::move(lefx))}}; }

Bytes style_entry(const Json& style_info, const Json& style_effects, const Bytes& extra = {}) {
  return test::length_prefixed(Fixture()
                                   .raw(test::versioned_descriptor(style_info))
                                   .raw(test::versioned_descriptor(style_effects))
                                   .raw(extra),
                               false);
}

Bytes style_file(const Bytes& pattern_entries, const std::vector<Bytes>& entries) {
  Fixture f;
  f.u16(2).ascii("8BSL").u16(3).raw(test::length_prefixed(pattern_entries, false)).u32(static_cast<std::uint32_t>(entries.size()));
  for (const Bytes& e : entries) f.raw(e);
  return f;
}

const Json kPattern = test::pattern_json("Dots", "p-1", {0, 0, 1, 1}, {1, 2, 3, 255});

TEST(StyleFile, StylesReadWithTheirPatternsResumingAtEachDeclaredLength) {
  const Bytes patterns = psd::pattern_entries_bytes(
      Json::array({kPattern, test::pattern_json("Empty", "p-0", {}, {})}));
  const Json shadowed = effects_of({{"classID", "Lefx"},
                                    {"Scl", test::unit("#Prc", 100)},
                                    {"DrSh", effect("DrSh", true, 75)},
                                    {"IrSh", effect("IrSh", false, 20)}});
  const Json stroked = effects_of({{"classID", "Lefx"},
                                   {"masterFXSwitch", typed("bool", false)},
                                   {"frameFXMulti", typed("VlLs", Json::array({effect("FrFX", true, 1), effect("FrFX", true, 2)}))}});
  const Json plain = {{"classID", "null"}, {"someKey", typed("long", 4)}};
  const Bytes file = style_file(patterns, {style_entry(info("Shadow"), shadowed, {0xDE, 0xAD, 0xBE, 0xEF, 1}),
                                           style_entry(info("Stroke"), stroked),
                                           style_entry(info("Plain"), plain)});
  const Json read = parse_style_file(file);
  EXPECT_EQ(read["patterns"], Json::array({kPattern}));
  ASSERT_EQ(read["layerStyles"].size(), 3u);
  EXPECT_EQ(read["layerStyles"][0]["styleInfo"], info("Shadow"));
  EXPECT_EQ(read["layerStyles"][0]["styleEffects"],
            effects_of({{"classID", "Lefx"},
                        {"Scl", test::unit("#Prc", 100)},
                        {"dropShadowMulti", typed("VlLs", Json::array({effect("DrSh", true, 75)}))},
                        {"masterFXSwitch", typed("bool", true)}}));
  EXPECT_EQ(read["layerStyles"][1]["styleEffects"], stroked);
  EXPECT_EQ(read["layerStyles"][2], (Json{{"styleInfo", info("Plain")}, {"styleEffects", plain}}));
}

TEST(StyleFile, WritingNormalisesACopyAndReadsBack) {
  const Json lefx = {{"classID", "Lefx"},
                     {"masterFXSwitch", typed("bool", true)},
                     {"dropShadowMulti", typed("VlLs", Json::array({effect("DrSh", true, 75)}))},
                     {"innerGlowMulti", typed("VlLs", Json::array())}};
  const Json bundle = {{"patterns", Json::array({kPattern})},
                       {"layerStyles", Json::array({{{"styleInfo", info("Glow")}, {"styleEffects", effects_of(lefx)}}})}};
  const Json before = bundle;
  const Bytes file = serialize_style_file(bundle);
  EXPECT_EQ(bundle, before);

  // The one style entry as the file holds it: one-item lists as single
  // effects, empty lists left out, and a length counting exactly what follows.
  const Json written_lefx = {{"classID", "Lefx"},
                             {"masterFXSwitch", typed("bool", true)},
                             {"DrSh", effect("DrSh", true, 75)}};
  EXPECT_EQ(file, style_file(psd::pattern_entries_bytes(Json::array({kPattern})),
                             {style_entry(info("Glow"), effects_of(written_lefx))}));

  Json expected = bundle;
  expected["layerStyles"][0]["styleEffects"]["Lefx"]["v"].erase("innerGlowMulti");
  EXPECT_EQ(parse_style_file(file), expected);
  EXPECT_EQ(serialize_style_file(parse_style_file(file)), file);

  EXPECT_EQ(serialize_style_file({{"layerStyles", Json::array()}}), style_file({}, {}));
}

TEST(StyleFile, DamagedFilesFailWithTheirReason) {
  Bytes long_entry = style_file({}, {style_entry(info("A"), effects_of(Json::object()))});
  long_entry[16 + 3] += 1;  // the entry claims one byte more than the file holds
  Bytes short_entry = style_file({}, {style_entry(info("A"), effects_of(Json::object()))});
  short_entry[16 + 3] -= 1;
  short_entry.push_back(0);
  Bytes no_count = style_file({}, {});
  no_count.pop_back();
  struct Case {
    const char* what;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"no header", Fixture().u16(2).ascii("8BSL"), "asl: unexpected end of data"},
      {"pattern block past the end", Fixture().u16(2).ascii("8BSL").u16(3).u32(4).u16(0), "asl: pattern block runs past the end of the data"},
      {"no style count", no_count, "asl: unexpected end of data"},
      {"entry past the end", long_entry, "asl: style entry runs past the end of the data"},
      {"descriptors past their entry", short_entry, "psd-descriptor: unexpected end of data"},
  };
  for (const Case& c : cases) {
    try {
      parse_style_file(c.bytes);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.what;
    }
  }
}

}  // namespace
}  // namespace qv::presets
