#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <regex>

#include "core/error.hpp"
#include "presets2_support.hpp"
#include "core/notice.hpp"
#include "presets/swatch_exchange.hpp"
#include "presets/swatch_file.hpp"
#include "presets_fixtures.hpp"
#include "psd/resource_parser.hpp"

namespace qv::presets {
namespace {

using test::error_of;
using test::expect_errors;
using test::Fixture;
using test::typed;

struct FileColour {
  std::uint16_t space, w, x, y, z;
  std::string name;
};

Fixture& color_block(Fixture& f, std::uint16_t version, const std::vector<FileColour>& colours) {
  f.u16(version).u16(static_cast<std::uint16_t>(colours.size()));
  for (const FileColour& c : colours) {
    f.u16(c.space).u16(c.w).u16(c.x).u16(c.y).u16(c.z);
    if (version == 2) f.unicode(c.name);
  }
  return f;
}

Json grup(const std::string& name, const std::optional<std::string>& id = std::nullopt) {
  Json v = {{"classID", "Grup"}, {"Nm", typed("TEXT", name)}};
  if (id) v["zuid"] = typed("TEXT", *id);
  return typed("Objc", v);
}
Json preset() { return typed("Objc", {{"classID", "preset"}}); }
Json group_end() { return typed("Objc", {{"classID", "groupEnd"}}); }

Bytes trailer(const Json& items) {
  return psd::tagged_blocks_bytes({{"phry", {{"classID", "null"}, {"hierarchy", typed("VlLs", items)}}}}, false);
}

const std::vector<FileColour> kRgb = {{0, 65535, 0, 0, 0, "Red"}, {0, 0, 65535, 0, 0, "Green"}, {0, 0, 0, 65535, 0, "Blue"}};

Bytes rgb_file(const Json& hierarchy) {
  Fixture f;
  color_block(f, 1, kRgb);
  color_block(f, 2, kRgb);
  if (!hierarchy.is_null()) f.raw(trailer(hierarchy));
  return f;
}

Json rgb(double r, double g, double b) { return {{"h", r}, {"l", g}, {"O", b}}; }
Json colour_node(const std::string& name, const Json& colour) { return Json::array({name, colour, nullptr}); }
Json folder(const std::string& name, Json children, const std::string& id) {
  return Json::array({name, nullptr, std::move(children), true, id});
}

const Json kRed = colour_node("Red", rgb(255, 0, 0));
const Json kGreen = colour_node("Green", rgb(0, 255, 0));
const Json kBlue = colour_node("Blue", rgb(0, 0, 255));

bool is_uuid_v4(const Json& id) {
  static const std::regex pattern("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  return id.is_string() && std::regex_match(id.get<std::string>(), pattern);
}

void expect_colour_near(const Json& colour, double r, double g, double b, double tolerance, const std::string& what) {
  EXPECT_NEAR(colour["h"].get<double>(), r, tolerance) << what;
  EXPECT_NEAR(colour["l"].get<double>(), g, tolerance) << what;
  EXPECT_NEAR(colour["O"].get<double>(), b, tolerance) << what;
}

// ---- colour blocks ------------------------------------------------------------

TEST(SwatchFile, ColourSpacesReadAsRgb) {
  struct Case {
    FileColour record;
    double r, g, b;
  };
  const std::vector<Case> cases = {
      {{0, 65535, 32768, 0, 0, "rgb"}, 255, 127.5, 0},
      {{1, 0, 65535, 65535, 0, "hsb red"}, 255, 0, 0},
      {{1, 21845, 65535, 32768, 0, "hsb green at half brightness"}, 0, 127.5, 0},
      {{2, 65535, 0, 65535, 65535, "cmyk magenta"}, 255, 0, 255},
      {{2, 65535, 65535, 65535, 0, "cmyk full black"}, 0, 0, 0},
      {{7, 10000, 0, 0, 0, "lab white"}, 255, 255, 255},
      {{7, 5000, 0, 0, 0, "lab mid grey"}, 118.8, 118.8, 118.8},
      {{7, 5429, 8081, 6989, 0, "lab (D50) of sRGB red"}, 255, 0, 0},
      {{8, 0, 0, 0, 0, "grey, no black"}, 255, 255, 255},
      {{8, 2500, 0, 0, 0, "grey, quarter black"}, 191.25, 191.25, 191.25},
      {{8, 10000, 0, 0, 0, "grey, full black"}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    color_block(f, 2, {c.record});
    const Json roots = parse_swatch_file(f, std::nullopt);
    expect_colour_near(roots[0][2][0][1], c.r, c.g, c.b, c.record.space == 7 ? 1.5 : 0.01, c.record.name);
  }
  Fixture bad;
  color_block(bad, 1, {{3, 0, 0, 0, 0, ""}});
  EXPECT_EQ(error_of([&] { parse_swatch_file(bad, std::nullopt); }), "aco: unsupported colour space 3");
}

TEST(SwatchFile, BlockNamesAndTheRootFolderName) {
  Fixture v1;
  color_block(v1, 1, kRgb);
  const Json v1_roots = parse_swatch_file(v1, std::nullopt);
  ASSERT_EQ(v1_roots.size(), 1u);
  EXPECT_EQ(v1_roots[0][0], "Swatches");
  EXPECT_TRUE(v1_roots[0][1].is_null());
  EXPECT_EQ(v1_roots[0][2], Json::array({colour_node("clr0", rgb(255, 0, 0)), colour_node("clr1", rgb(0, 255, 0)),
                                         colour_node("clr2", rgb(0, 0, 255))}));
  EXPECT_EQ(v1_roots[0][3], true);
  EXPECT_TRUE(is_uuid_v4(v1_roots[0][4]));

  // Version 1 then version 2: the named block replaces the first.
  Fixture both;
  color_block(both, 1, {{0, 1, 1, 1, 0, ""}});
  color_block(both, 2, kRgb);
  for (const auto& [path, name] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {"/x/My Colors.aco", "My Colors"}, {"C:\\swatches\\web.safe.aco", "web.safe"}, {"plain", "plain"},
           {std::nullopt, "Swatches"}, {"", "Swatches"}}) {
    const Json roots = parse_swatch_file(both, path);
    EXPECT_EQ(roots[0][0], name);
    EXPECT_EQ(roots[0][2], Json::array({kRed, kGreen, kBlue}));
  }
  EXPECT_EQ(parse_swatch_file(Fixture().u16(2).u16(0), std::nullopt), Json::array());
}

// ---- the hierarchy trailer ----------------------------------------------------

TEST(SwatchFile, HierarchyRebuildsTheFolders) {
  struct Case {
    const char* what;
    Json hierarchy;
    Json expected;  // with "?" for minted ids
  };
  const std::vector<Case> cases = {
      {"one top-level folder is the result as it is",
       Json::array({grup("Primaries", "id-p"), preset(), grup("Cool", "id-c"), preset(), preset(), group_end(), group_end()}),
       Json::array({folder("Primaries", Json::array({kRed, folder("Cool", Json::array({kGreen, kBlue}), "id-c")}), "id-p")})},
      {"two top-level folders go into one root named after the file",
       Json::array({grup("A", "id-a"), preset(), group_end(), grup("B", "id-b"), preset(), group_end()}),
       Json::array({folder("_all_", Json::array({folder("A", Json::array({kRed}), "id-a"),
                                                  folder("B", Json::array({kGreen}), "id-b")}), "?")})},
      {"colours at the top go into the root too",
       Json::array({preset(), grup("F", "id-f"), preset(), group_end()}),
       Json::array({folder("_all_", Json::array({kRed, folder("F", Json::array({kGreen}), "id-f")}), "?")})},
      {"presets past the colours add nothing, colours left over are dropped",
       Json::array({grup("F", "id-f"), preset(), preset(), preset(), preset(), group_end()}),
       Json::array({folder("F", Json::array({kRed, kGreen, kBlue}), "id-f")})},
      {"a folder left open ends with the hierarchy",
       Json::array({grup("F", "id-f"), preset()}), Json::array({folder("F", Json::array({kRed}), "id-f")})},
      {"a folder without an id gets a new one",
       Json::array({grup("F"), preset(), group_end()}), Json::array({folder("F", Json::array({kRed}), "?")})},
      {"an empty hierarchy is none", Json::array(),
       Json::array({folder("_all_", Json::array({kRed, kGreen, kBlue}), "?")})},
  };
  for (const Case& c : cases) {
    Json roots = parse_swatch_file(rgb_file(c.hierarchy), "/lib/_all_.aco");
    // Minted ids are random: check their form, then compare the rest.
    std::function<void(Json&, const Json&)> settle = [&](Json& got, const Json& want) {
      if (!got.is_array() || !want.is_array() || got.size() != want.size()) return;
      if (got.size() == 5 && got[1].is_null() && want[4] == "?" && is_uuid_v4(got[4])) got[4] = "?";
      for (std::size_t i = 0; i < got.size(); ++i) settle(got[i], want[i]);
    };
    settle(roots, c.expected);
    EXPECT_EQ(roots, c.expected) << c.what;
  }
}

TEST(SwatchFile, HierarchyErrorsAndForeignTrailers) {
  EXPECT_EQ(error_of([] { parse_swatch_file(rgb_file(Json::array({grup("F"), group_end(), group_end()})), std::nullopt); }),
            "aco: the folder hierarchy closes more folders than it opens");
  Json deep = Json::array();
  for (int i = 0; i < 101; ++i) deep.push_back(grup("level"));
  EXPECT_EQ(error_of([&] { parse_swatch_file(rgb_file(deep), std::nullopt); }), "aco: folders nested deeper than 100 levels");
  // The bound holds for the tree read, the root a file's tree goes into included,
  // so that what is read writes and reads again.
  deep.erase(deep.begin());
  EXPECT_EQ(parse_swatch_file(rgb_file(deep), std::nullopt)[0][0], "level");
  deep.insert(deep.begin(), preset());
  EXPECT_EQ(error_of([&] { parse_swatch_file(rgb_file(deep), std::nullopt); }), "aco: folders nested deeper than 100 levels");
  deep.erase(deep.begin() + 1);
  Json deepest = parse_swatch_file(rgb_file(deep), std::nullopt);
  EXPECT_EQ(parse_swatch_file(serialize_swatch_tree(deepest), std::nullopt), deepest);

  // Bytes after the colours that are not a tagged block: reported, and no hierarchy.
  NoticeCapture notices;
  Fixture junk;
  junk.raw(rgb_file(nullptr)).ascii("junk that is no block");
  const Json roots = parse_swatch_file(junk, "x.aco");
  EXPECT_EQ(roots[0][0], "x");
  EXPECT_EQ(roots[0][2], Json::array({kRed, kGreen, kBlue}));
  EXPECT_EQ(notices.notices(), (std::vector<Notice>{{NoticeKind::Alert, "Error in PSD file: wrong signature."}}));

  // A version-2 block alone may carry the trailer too.
  Fixture v2;
  color_block(v2, 2, kRgb).raw(trailer(Json::array({grup("Only", "id-o"), preset(), group_end()})));
  EXPECT_EQ(parse_swatch_file(v2, std::nullopt), Json::array({folder("Only", Json::array({kRed}), "id-o")}));

  Fixture truncated;
  color_block(truncated, 1, kRgb);
  truncated.u16(2).u16(3).u16(0);
  EXPECT_EQ(error_of([&] { parse_swatch_file(truncated, std::nullopt); }), "aco: unexpected end of data");
}

// ---- writing ----------------------------------------------------------------

TEST(SwatchFile, AnEmptyTreeIsTwoEmptyBlocksAndAnEmptyHierarchy) {
  Json roots = Json::array();
  const Bytes file = serialize_swatch_tree(roots);
  Fixture expected;
  expected.u16(1).u16(0).u16(2).u16(0).raw(trailer(Json::array()));
  EXPECT_EQ(file, expected.bytes());
  EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 16), Fixture().ascii("8BIMphry").bytes());
  EXPECT_EQ(parse_swatch_file(file, "_all_.aco"), Json::array());
}

TEST(SwatchFile, WrittenTreesReadBackWithTheirFoldersAndRgbColours) {
  Json roots = Json::array({folder("Brand", Json::array({colour_node("Ink", rgb(12.3, 200, 255)),
                                                         folder("Deep", Json::array({kBlue}), "id-deep")}), "id-brand"),
                            folder("Greys", Json::array({colour_node("Mid", rgb(128, 128, 128))}), "id-greys")});
  const Json before = roots;
  const Bytes file = serialize_swatch_tree(roots);
  EXPECT_EQ(roots, before);  // every folder had its id
  const Json back = parse_swatch_file(file, "_all_.aco");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0][0], "_all_");
  Json unwrapped = back[0][2];
  // Colours come back as 16-bit RGB: 12.3 is stored as round(12.3 × 257) = 3161.
  expect_colour_near(unwrapped[0][2][0][1], 3161 / 257.0, 200, 255, 1e-9, "Ink");
  unwrapped[0][2][0][1] = rgb(12.3, 200, 255);
  EXPECT_EQ(unwrapped, before);

  // A file of one top-level folder reads back as that folder.
  Json one = Json::array({before[1]});
  EXPECT_EQ(parse_swatch_file(serialize_swatch_tree(one), "_all_.aco"), one);
}

TEST(SwatchFile, FoldersWithoutIdsGetOneThatLaterWritesRepeat) {
  Json roots = Json::array({Json::array({"Default", nullptr, Json::array({kRed})}),
                            Json::array({"Empty id", nullptr, Json::array(), true, ""})});
  const Bytes first = serialize_swatch_tree(roots);
  ASSERT_EQ(roots[0].size(), 5u);
  EXPECT_EQ(roots[0][3], true);
  EXPECT_TRUE(is_uuid_v4(roots[0][4]));
  EXPECT_TRUE(is_uuid_v4(roots[1][4]));
  EXPECT_NE(roots[0][4], roots[1][4]);
  EXPECT_EQ(swatch_folder_ids(roots), Json::array({roots[0][4], roots[1][4]}));
  EXPECT_EQ(serialize_swatch_tree(roots), first);
}

TEST(SwatchFile, WritingErrors) {
  Json deep = Json::array({kRed});
  for (int i = 0; i < 101; ++i) deep = Json::array({folder("f", deep, "id")});
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json::object(), "aco: expected a list of swatch nodes"},
      {Json::array({"not a node"}), "aco: a swatch node must be [name, colour] or a folder"},
      {Json::array({Json::array({7, rgb(0, 0, 0)})}), "aco: a swatch name must be a text"},
      {Json::array({Json::array({"F", nullptr})}), "aco: a folder must hold a list of children"},
      {Json::array({Json::array({"C", 0xFF0000})}), "aco: a swatch colour must be an object {h, l, O}"},
      {Json::array({Json::array({"C", Json{{"h", 1}}})}), "psd-swatch: missing l"},
      {deep, "aco: folders nested deeper than 100 levels"},
  };
  for (const auto& [tree, message] : cases) {
    Json copy = tree;
    EXPECT_EQ(error_of([&] { serialize_swatch_tree(copy); }), message);
  }
  // The blocks count colours in 16 bits.
  const Json many(65536, Json::array({"c", rgb(1, 2, 3)}));
  EXPECT_EQ(error_of([&] { write_swatch_color_blocks(many); }), "aco: a swatch file holds at most 65535 colours, not 65536");
}

TEST(SwatchFile, ColourBlocksAndHierarchyPiecesAtOffsets) {
  const Json pairs = Json::array({Json::array({"Red", rgb(255, 0, 0)}), Json::array({"Green", rgb(0, 255, 0)})});
  const Bytes blocks = write_swatch_color_blocks(pairs);
  const SwatchColors v1 = read_swatch_color_block(blocks, 0);
  EXPECT_EQ(v1.end, 4u + 2 * 10);
  EXPECT_EQ(v1.colors[1], Json::array({"clr1", rgb(0, 255, 0)}));
  const SwatchColors v2 = read_swatch_color_block(blocks, v1.end);
  EXPECT_EQ(v2.end, blocks.size());
  EXPECT_EQ(v2.colors, pairs);

  EXPECT_EQ(apply_swatch_hierarchy(blocks, blocks.size(), pairs, std::nullopt), std::nullopt);
  Fixture with_trailer;
  with_trailer.raw(blocks).raw(trailer(Json::array({grup("G", "g"), preset(), group_end()})));
  EXPECT_EQ(apply_swatch_hierarchy(with_trailer, blocks.size(), pairs, std::nullopt),
            Json::array({folder("G", Json::array({colour_node("Red", rgb(255, 0, 0))}), "g")}));

  Json nodes = Json::array({folder("G", Json::array({kRed}), "g"), kGreen});
  const HierarchyEntries entries = build_swatch_hierarchy_entries(nodes);
  EXPECT_EQ(entries.pairs, Json::array({Json::array({"Red", rgb(255, 0, 0)}), Json::array({"Green", rgb(0, 255, 0)})}));
  EXPECT_EQ(entries.entries, Json::array({grup("G", "g"), preset(), group_end(), preset()}));

  const Json wrapped = wrap_swatches_as_tree(pairs, "/a/b/Web.ACO");
  EXPECT_EQ(wrapped[0][0], "Web");
  EXPECT_EQ(wrapped[0][2], Json::array({colour_node("Red", rgb(255, 0, 0)), colour_node("Green", rgb(0, 255, 0))}));
  EXPECT_EQ(wrap_swatches_as_tree(Json::array(), "x.aco"), Json::array());
}

TEST(SwatchFile, RealColourSwatchFiles) {
  const Json arne = parse_swatch_file(test::read_testdata("swatches-arne-16.aco"), "swatches-arne-16.aco");
  ASSERT_EQ(arne.size(), 1u);
  EXPECT_EQ(arne[0][0], "swatches-arne-16");
  const Json& colours = arne[0][2];
  ASSERT_EQ(colours.size(), 16u);
  EXPECT_EQ(colours[0], colour_node("Void", rgb(0, 0, 0)));
  EXPECT_EQ(colours[3], colour_node("Bloodred", rgb(190, 38, 51)));
  EXPECT_EQ(colours[15], colour_node("CloudBlue", rgb(178, 220, 239)));

  const Json zeldman = parse_swatch_file(test::read_testdata("swatches-zeldman-v1.aco"), std::nullopt);
  ASSERT_EQ(zeldman[0][2].size(), 6u);
  EXPECT_EQ(zeldman[0][0], "Swatches");
  EXPECT_EQ(zeldman[0][2][0], colour_node("clr0", rgb(85, 51, 0)));
  EXPECT_EQ(zeldman[0][2][5], colour_node("clr5", rgb(238, 238, 221)));
}

// ---- swatch exchange files --------------------------------------------------

Fixture& ase_name(Fixture& f, const std::string& name) {
  f.u16(static_cast<std::uint16_t>(name.size() + 1));
  for (char c : name) f.u16(static_cast<std::uint8_t>(c));
  return f.u16(0);
}

Bytes ase_block(std::uint16_t type, const Bytes& body) {
  return Fixture().u16(type).u32(static_cast<std::uint32_t>(body.size())).raw(body);
}

Bytes ase_group(const std::string& name) {
  Fixture body;
  return ase_block(0xC001, ase_name(body, name));
}

Bytes ase_colour(const std::string& name, const std::string& model, std::vector<float> values) {
  Fixture body;
  ase_name(body, name).ascii(model);
  for (float v : values) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    body.u32(bits);
  }
  body.u16(2);  // colour type, not read
  return ase_block(0x0001, body);
}

Bytes ase_file(const std::vector<Bytes>& blocks) {
  Fixture f;
  f.ascii("ASEF").u16(1).u16(0).u32(static_cast<std::uint32_t>(blocks.size()));
  for (const Bytes& b : blocks) f.raw(b);
  return f;
}

TEST(SwatchExchange, GroupsNameTheirColours) {
  const Bytes file = ase_file({ase_colour("Loose", "RGB ", {1, 0.5f, 0}), ase_group("Brand"),
                               ase_colour("Red", "RGB ", {1, 0, 0}), ase_block(0xC002, {}),
                               ase_colour("After the end", "RGB ", {0, 0, 1}), ase_block(0x7777, {1, 2, 3})});
  const Json roots = parse_swatch_file(file, "brand.ase");
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0][0], "brand");
  EXPECT_EQ(roots[0][2], Json::array({colour_node("Loose", rgb(255, 127.5, 0)), colour_node("Brand : Red", rgb(255, 0, 0)),
                                      colour_node("Brand : After the end", rgb(0, 0, 255))}));
  const SwatchColors read = parse_swatch_exchange(file);
  EXPECT_EQ(read.end, file.size());
  EXPECT_EQ(read.colors.size(), 3u);
}

TEST(SwatchExchange, ColourModelsReadAsRgb) {
  struct Case {
    const char* model;
    std::vector<float> values;
    double r, g, b;
  };
  const std::vector<Case> cases = {
      {"RGB ", {0.2f, 0.4f, 1.0f}, 51, 102, 255},
      {"RGB ", {1.5f, -1, std::nanf("")}, 255, 0, 0},
      {"CMYK", {0, 1, 1, 0}, 255, 0, 0},
      {"CMYK", {0, 0, 0, 1}, 0, 0, 0},
      {"CMYK", {0.5f, 0, 0, 0.5f}, 63.75, 127.5, 127.5},
      {"LAB ", {1, 0, 0}, 255, 255, 255},
      {"LAB ", {0.5429f, 80.81f, 69.89f}, 255, 0, 0},
      {"Gray", {0}, 0, 0, 0},
      {"Gray", {0.25f}, 63.75, 63.75, 63.75},
  };
  for (const Case& c : cases) {
    const Json colour = parse_swatch_exchange(ase_file({ase_colour("c", c.model, c.values)})).colors[0][1];
    expect_colour_near(colour, c.r, c.g, c.b, std::string(c.model) == "LAB " ? 1.5 : 1e-4, c.model);
  }
}

TEST(SwatchExchange, Errors) {
  Fixture long_block;
  long_block.ascii("ASEF").u32(0x10000).u32(1).u16(1).u32(100).u16(0);
  Fixture short_name;
  short_name.ascii("ASEF").u32(0x10000).u32(1).u16(1).u32(4).u16(20).u16(65);
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {ase_file({ase_colour("x", "HSV ", {1, 2, 3})}), "ase: unsupported colour model 'HSV '"},
      {ase_file({ase_colour("x", "CMYK", {1, 2})}), "ase: unexpected end of data"},
      {long_block, "ase: block runs past the end of the data"},
      {short_name, "ase: unexpected end of data"},
      {Fixture().ascii("ASEF").u32(0x10000).u32(2).raw(ase_group("only one")), "ase: unexpected end of data"},
  };
  for (const auto& [file, message] : cases)
    EXPECT_EQ(error_of([&] { parse_swatch_file(file, std::nullopt); }), message);
}

TEST(SwatchExchange, RealExchangeFiles) {
  const Json control = parse_swatch_file(test::read_testdata("swatches-control.ase"), "swatches-control.ase");
  EXPECT_EQ(control[0][0], "swatches-control");
  EXPECT_EQ(control[0][2], Json::array({colour_node("Simple : White", rgb(255, 255, 255)),
                                        colour_node("Simple : Black", rgb(0, 0, 0))}));

  const Json complex = parse_swatch_file(test::read_testdata("swatches-complex.ase"), std::nullopt);
  const Json& c = complex[0][2];
  ASSERT_EQ(c.size(), 21u);
  EXPECT_EQ(c[0], colour_node("GMX RGB : Black RGB", rgb(0, 0, 0)));
  EXPECT_EQ(c[7][0], "GMX CMYK : Black CMYK");
  expect_colour_near(c[7][1], 0, 0, 0, 1e-9, "CMYK black");
  expect_colour_near(c[8][1], 255, 255, 255, 1e-9, "CMYK white");
  EXPECT_EQ(c[14][0], "GMX PANTONE : PANTONE Black 6 C");
  // L 8, a −1, b −7: a very dark blue-black.
  const Json& black6 = c[14][1];
  EXPECT_LT(black6["h"].get<double>(), 30);
  EXPECT_GT(black6["O"].get<double>(), black6["h"].get<double>() + 5);
  EXPECT_EQ(c[20][0], "GMX PANTONE : PANTONE 362 C");
  EXPECT_GT(c[20][1]["l"].get<double>(), c[20][1]["h"].get<double>() + 60);  // a green

  // Dusk's colours are named by their own hex values.
  const Json dusk = parse_swatch_file(test::read_testdata("swatches-dusk.ase"), std::nullopt);
  ASSERT_EQ(dusk[0][2].size(), 14u);
  for (const Json& node : dusk[0][2]) {
    const std::string name = node[0];
    const long packed = std::stol(name, nullptr, 16);
    expect_colour_near(node[1], packed >> 16, packed >> 8 & 0xFF, packed & 0xFF, 0.01, name);
  }
}

}  // namespace
}  // namespace qv::presets
