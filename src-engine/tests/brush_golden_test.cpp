// The golden strokes: a fixed scenario (brush_golden_stroke.json) painted with
// a pinned dithering seed gives the bytes of brush_golden_stroke.rgba, here and
// in the wasm build (tests/js/brush-stroke.test.mjs reads the same two files).
// QV_WRITE_BRUSH_GOLDEN=1 rewrites the bytes from this build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "brush/brush_stroke.hpp"
#include "core/geom_json.hpp"
#include "pixels/dither.hpp"

namespace qv::brush {
namespace {

const std::filesystem::path kDir = std::filesystem::path(__FILE__).parent_path();

Json scenario() {
  std::ifstream in(kDir / "brush_golden_stroke.json");
  return Json::parse(in);
}

// Each stroke's buffer in turn; a stroke "over" an earlier one works on a copy
// of that one's result.
std::vector<Bytes> paint(const Json& s, const std::function<void(const DabRecord&)>& on_dab = nullptr) {
  const Rect rect = rect_from_json(s["rect"]);
  std::vector<Bytes> results;
  for (const Json& stroke : s["strokes"]) {
    std::optional<Bytes> scratch;
    if (stroke.contains("over")) scratch = results.at(stroke["over"].get<std::size_t>());
    BrushStroke b(stroke["preset"].dump(), {}, settings_from_json(stroke["settings"]), stroke["foreground"].get<std::uint32_t>(),
                  stroke["background"].get<std::uint32_t>(), rect, std::move(scratch));
    if (results.empty()) b.on_dab = on_dab;
    const Json& path = stroke["path"];
    b.move_to(path[0][0], path[0][1], path[0][2].get<double>());
    for (std::size_t i = 1; i < path.size(); ++i) b.line_to(path[i][0], path[i][1], path[i][2].get<double>());
    b.finish();
    results.emplace_back(b.buffer().begin(), b.buffer().end());
  }
  return results;
}

TEST(BrushGolden, PinnedStrokesGiveTheGoldenBytes) {
  const Json s = scenario();
  pixels::pin_dither_seed(s["seed"].get<std::uint32_t>());
  const std::vector<Bytes> results = paint(s);
  pixels::pin_dither_seed(std::nullopt);
  Bytes all;
  for (const Bytes& r : results) all.insert(all.end(), r.begin(), r.end());
  const std::filesystem::path golden = kDir / "brush_golden_stroke.rgba";
  if (std::getenv("QV_WRITE_BRUSH_GOLDEN")) {
    std::ofstream(golden, std::ios::binary).write(reinterpret_cast<const char*>(all.data()), std::streamsize(all.size()));
  }
  std::ifstream in(golden, std::ios::binary);
  const Bytes expected{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(expected.size(), all.size());
  std::size_t differing = 0;
  for (std::size_t i = 0; i < all.size(); ++i) differing += all[i] != expected[i];
  EXPECT_EQ(differing, 0u);
  // Every stroke painted something, and the reworking ones changed the picture.
  for (const Bytes& r : results) EXPECT_TRUE(std::any_of(r.begin(), r.end(), [](std::uint8_t b) { return b != 0; }));
  EXPECT_NE(results[2], results[1]);
  EXPECT_NE(results[3], results[1]);
}

// Each dab rounds its alpha with fresh noise, one step either way; where dabs
// overlap the differences carry into the next dab's blend, so they stay below
// the number of dabs that cover the pixel. Colour bytes of a one-colour stroke
// do not depend on the rounding at all.
TEST(BrushGolden, WithoutThePinOnlyTheDitheringDiffers) {
  const Json s = scenario();
  const Rect rect = rect_from_json(s["rect"]);
  std::vector<int> cover(static_cast<std::size_t>(rect.area()), 0);
  pixels::pin_dither_seed(s["seed"].get<std::uint32_t>());
  const std::vector<Bytes> pinned = paint(s, [&](const DabRecord& d) {
    const Rect r = d.rect.intersect(rect);
    for (std::int32_t y = r.y; y < r.bottom(); ++y)
      for (std::int32_t x = r.x; x < r.right(); ++x) ++cover[std::size_t(y) * rect.width + x];
  });
  pixels::pin_dither_seed(std::nullopt);
  const std::vector<Bytes> free = paint(s);
  const Bytes& a = pinned[0];
  const Bytes& b = free[0];
  ASSERT_EQ(a.size(), b.size());
  std::size_t differing = 0, total = 0;
  for (std::size_t i = 0; i < a.size(); i += 4) {
    EXPECT_EQ(std::memcmp(&a[i], &b[i], 3), 0) << i / 4;
    const int diff = std::abs(a[i + 3] - b[i + 3]);
    EXPECT_LE(diff, std::max(1, cover[i / 4])) << i / 4;
    differing += diff != 0;
    total += diff;
  }
  EXPECT_GT(differing, 0u);
  EXPECT_LT(static_cast<double>(total) / (a.size() / 4), 0.5);

  // A single dab: one step either way.
  Json one = s;
  one["strokes"] = Json::array({s["strokes"][0]});
  one["strokes"][0]["path"] = Json::array({s["strokes"][0]["path"][2]});
  pixels::pin_dither_seed(5);
  const Bytes dab = paint(one)[0];
  pixels::pin_dither_seed(std::nullopt);
  const Bytes other = paint(one)[0];
  int widest = 0;
  for (std::size_t i = 3; i < dab.size(); i += 4) widest = std::max(widest, std::abs(dab[i] - other[i]));
  EXPECT_EQ(widest, 1);
}

}  // namespace
}  // namespace qv::brush
