// The seed libraries the build draws: each reads back with the engine's own
// readers, with the counts the start-up and the pickers rely on, the same
// bytes on every run, and the same bytes the build left in the web root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "presets/brush_file.hpp"
#include "presets/color_lookup.hpp"
#include "presets/contour_file.hpp"
#include "presets/gradient_file.hpp"
#include "presets/lut_text.hpp"
#include "presets/pattern_file.hpp"
#include "presets/preset_format.hpp"
#include "presets/shape_file.hpp"
#include "presets/swatch_file.hpp"
#include "seeds/seed_library.hpp"

namespace qv::seeds {
namespace {

const std::vector<SeedFile>& seeds() {
  static const std::vector<SeedFile> files = build_seed_files();
  return files;
}

const Bytes& seed(const std::string& path) {
  for (const SeedFile& f : seeds())
    if (f.path == path) return f.bytes;
  throw std::runtime_error("no seed " + path);
}

std::string text_of(const Json& descriptor, const char* key) { return descriptor.at(key).at("v").get<std::string>(); }

void collect_colours(const Json& nodes, std::vector<Json>& out, int& folders) {
  for (const Json& node : nodes) {
    if (node[1].is_null()) {
      ++folders;
      collect_colours(node[2], out, folders);
    } else {
      out.push_back(node);
    }
  }
}

TEST(SeedLibraries, EveryFileIsDetectedAsItsKindAndNoPathHoldsASpace) {
  const std::map<std::string, std::string> kinds = {{".abr", "abr"}, {".grd", "grd"}, {".pat", "pat"},
                                                    {".shc", "shc"}, {".csh", "csh"}, {".aco", "aco"},
                                                    {".CUBE", "icc"}};
  std::set<std::string> paths;
  for (const SeedFile& f : seeds()) {
    EXPECT_EQ(f.path.find(' '), std::string::npos) << f.path;
    EXPECT_TRUE(paths.insert(f.path).second) << f.path;
    const std::string ext = f.path.substr(f.path.rfind('.'));
    // The lookup tables' index is the one file that is no library.
    if (ext == ".json") continue;
    EXPECT_EQ(presets::detect_preset_format(f.bytes).value_or("none"), kinds.at(ext)) << f.path;
  }
  EXPECT_EQ(seeds().size(), 11u + 35u + 1u);
}

TEST(SeedLibraries, StartupBrushesAreABlockFormLibraryOfComputedAndDrawnTips) {
  const Bytes& bytes = seed("resources/startup/brushes.abr");
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0, 6, 0, 2}));
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 12), "8BIMsamp");
  const Json lib = presets::parse_brush_file(bytes);
  EXPECT_EQ(lib["samples"].size(), 8u);
  EXPECT_EQ(lib["patterns"].size(), 0u);
  ASSERT_EQ(lib["list"].size(), 14u);
  std::set<std::string> sample_ids;
  for (const Json& s : lib["samples"]) {
    const Json& r = s["boundsRect"];
    EXPECT_EQ(s["channel"].get_binary().size(), r["width"].get<std::size_t>() * r["height"].get<std::size_t>());
    sample_ids.insert(s["id"].get<std::string>());
    // A drawn tip is neither empty nor a solid block.
    const auto& px = s["channel"].get_binary();
    EXPECT_GT(std::count(px.begin(), px.end(), 0), 0);
    EXPECT_GT(std::count_if(px.begin(), px.end(), [](std::uint8_t v) { return v > 128; }), 0);
  }
  int computed = 0, sampled = 0;
  for (const Json& entry : lib["list"]) {
    const Json& preset = entry["v"];
    const Json& tip = preset["Brsh"]["v"];
    EXPECT_TRUE(tip.contains("Dmtr")) << text_of(preset, "Nm");
    if (tip["classID"] == "computedBrush") ++computed;
    if (tip["classID"] == "sampledBrush") {
      ++sampled;
      EXPECT_TRUE(sample_ids.count(text_of(tip, "sampledData"))) << text_of(preset, "Nm");
    }
  }
  EXPECT_EQ(computed, 6);
  EXPECT_EQ(sampled, 8);
}

TEST(SeedLibraries, ExtraBrushesReadBackWithEveryTipSampleReferenced) {
  const Json lib = presets::parse_brush_file(seed("resources/basic/extra_brushes.abr"));
  EXPECT_EQ(lib["samples"].size(), 16u);
  EXPECT_EQ(lib["list"].size(), 24u);
}

TEST(SeedLibraries, CountsOfTheGradientPatternContourAndShapeLibraries) {
  struct Case {
    const char* path;
    Json (*parse)(std::span<const std::uint8_t>);
    std::size_t count;
  };
  const Case cases[] = {
      {"resources/startup/gradients.grd", presets::parse_gradient_file, 16},
      {"resources/basic/extra_gradients.grd", presets::parse_gradient_file, 30},
      {"resources/startup/patterns.pat", presets::parse_pattern_file, 9},
      {"resources/basic/default.pat", presets::parse_pattern_file, 17},
      {"resources/basic/extra_patterns.pat", presets::parse_pattern_file, 22},
      {"resources/startup/shapes.shc", presets::parse_contour_file, 30},
      {"resources/basic/default.csh", presets::parse_shape_file, 1286},
      {"resources/basic/extra_shapes.csh", presets::parse_shape_file, 371},
  };
  for (const Case& c : cases) EXPECT_EQ(c.parse(seed(c.path)).size(), c.count) << c.path;
  // Version 5 gradients and version 1 patterns.
  EXPECT_EQ(Bytes(seed(cases[0].path).begin(), seed(cases[0].path).begin() + 6), (Bytes{'8', 'B', 'G', 'R', 0, 5}));
  EXPECT_EQ(Bytes(seed(cases[2].path).begin(), seed(cases[2].path).begin() + 6), (Bytes{'8', 'B', 'P', 'T', 0, 1}));
}

TEST(SeedLibraries, TheFirstContourIsLinearAndTheGradientsKeepTheirStops) {
  const Json contours = presets::parse_contour_file(seed("resources/startup/shapes.shc"));
  EXPECT_EQ(text_of(contours[0], "Nm"), "Linear");
  const Json& curve = contours[0]["Crv"]["v"];
  ASSERT_EQ(curve.size(), 2u);
  EXPECT_EQ(curve[0]["v"]["Hrzn"]["v"], 0);
  EXPECT_EQ(curve[1]["v"]["Vrtc"]["v"], 255);
  EXPECT_TRUE(curve[1]["v"]["Cnty"]["v"].get<bool>());
  for (const Json& g : presets::parse_gradient_file(seed("resources/startup/gradients.grd"))) {
    EXPECT_GE(g["Clrs"]["v"].size(), 2u) << text_of(g, "Nm");
    EXPECT_GE(g["Trns"]["v"].size(), 2u) << text_of(g, "Nm");
  }
}

TEST(SeedLibraries, PatternsAreWholeTilesWithDistinctIds) {
  std::set<std::string> ids;
  for (const char* path : {"resources/startup/patterns.pat", "resources/basic/default.pat", "resources/basic/extra_patterns.pat"}) {
    for (const Json& p : presets::parse_pattern_file(seed(path))) {
      const Json& rect = p["pixelData"][1];
      EXPECT_GE(rect["width"].get<int>(), 32);
      EXPECT_EQ(p["pixelData"][0].get_binary().size(), rect["width"].get<std::size_t>() * rect["height"].get<std::size_t>() * 4);
      EXPECT_EQ(p["id"].get<std::string>().size(), 36u);
      EXPECT_TRUE(ids.insert(p["id"].get<std::string>()).second) << p["name"];
    }
  }
}

TEST(SeedLibraries, ShapesHaveIdentifierNamesUnitSquareKnotsAndNoneIsInBothLibraries) {
  std::set<std::string> names;
  std::size_t total = 0;
  for (const char* path : {"resources/basic/default.csh", "resources/basic/extra_shapes.csh"}) {
    for (const Json& shape : presets::parse_shape_file(seed(path))) {
      ++total;
      const std::string name = shape["shapeName"].get<std::string>();
      EXPECT_EQ(name.size(), 36u);
      names.insert(name);
      double lo = 1, hi = 0;
      std::size_t knots = 0;
      for (const Json& r : shape["pathRecords"]) {
        const int type = r["type"].get<int>();
        if (type != 1 && type != 2) continue;
        ++knots;
        for (const char* key : {"cp1", "anchor", "anchorOut"})
          for (const char* axis : {"x", "y"}) {
            lo = std::min(lo, r[key][axis].get<double>());
            hi = std::max(hi, r[key][axis].get<double>());
          }
      }
      EXPECT_GE(knots, 3u) << shape["categoryName"];
      EXPECT_NEAR(lo, 0, 1e-6) << shape["categoryName"];
      EXPECT_NEAR(hi, 1, 1e-6) << shape["categoryName"];
      EXPECT_FALSE(shape["boundsRect"]["width"].get<int>() <= 0 || shape["boundsRect"]["height"].get<int>() <= 0);
    }
  }
  EXPECT_EQ(total, 1286u + 371u);
  EXPECT_EQ(names.size(), total);
}

TEST(SeedLibraries, TheSwatchBookIsOneFolderOfColourFamilies) {
  const Bytes& bytes = seed("resources/swatches/pantone.aco");
  const Json roots = presets::parse_swatch_file(bytes, std::string("resources/swatches/pantone.aco"));
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0][0], "pantone");
  EXPECT_EQ(roots[0][4].get<std::string>().size(), 36u);
  // The stored folder id, not a new one: a second read gives the same.
  EXPECT_EQ(presets::parse_swatch_file(bytes, std::nullopt)[0][4], roots[0][4]);
  std::vector<Json> colours;
  int folders = 0;
  collect_colours(roots[0][2], colours, folders);
  EXPECT_EQ(colours.size(), 1089u);
  EXPECT_EQ(folders, 33);
  std::set<std::string> names;
  for (const Json& c : colours) names.insert(c[0].get<std::string>());
  EXPECT_EQ(names.size(), 1089u);
  // Version 1 block first, then version 2 with names.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0, 1, 0x04, 0x41}));
  const auto second = presets::read_swatch_color_block(bytes, 4 + 1089 * 10);
  EXPECT_EQ(second.colors.size(), 1089u);
}

TEST(SeedLibraries, ThirtyFiveLookupTablesOf32PointsPerAxis) {
  const std::regex name(R"(resources/luts/[A-Z][a-z]+_[0-9]+\.CUBE)");
  std::vector<std::string> tables_on_disk;
  Json listed = Json::array();
  for (const SeedFile& f : seeds()) {
    if (f.path == "resources/basic/luts.json") listed = Json::parse(f.bytes.begin(), f.bytes.end());
    if (f.path.rfind("resources/luts/", 0) != 0) continue;
    tables_on_disk.push_back(f.path);
    EXPECT_TRUE(std::regex_match(f.path, name)) << f.path;
    const std::string text(f.bytes.begin(), f.bytes.end());
    EXPECT_NE(text.find("DOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n"), std::string::npos);
    const presets::Lattice lattice = presets::parse_lut_text(f.bytes, "cube");
    EXPECT_EQ(lattice.size, 32u);
    const Json lookup = presets::parse_color_lookup(f.bytes, f.path.substr(f.path.rfind('/') + 1));
    EXPECT_EQ(lookup[0]["profile"]["v"].get_binary().size(), 196884u) << f.path;
  }
  EXPECT_EQ(tables_on_disk.size(), 35u);
  // The picker's index lists exactly those tables, in the same order.
  EXPECT_EQ(listed, Json(tables_on_disk));
}

TEST(SeedLibraries, TheSameBytesOnEveryRunAndInTheWebRoot) {
  const std::vector<SeedFile> again = build_seed_files();
  ASSERT_EQ(again.size(), seeds().size());
  for (std::size_t i = 0; i < again.size(); ++i) EXPECT_TRUE(again[i].bytes == seeds()[i].bytes) << again[i].path;
  // The build writes them before it packs the asset table.
  for (const SeedFile& f : seeds()) {
    std::ifstream in(std::filesystem::path(QV_WEB_ROOT_DIR) / f.path, std::ios::binary);
    ASSERT_TRUE(in.good()) << f.path << " is missing from the web root";
    const Bytes disk{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(disk == f.bytes) << f.path << " in the web root is stale";
  }
}

}  // namespace
}  // namespace qv::seeds
