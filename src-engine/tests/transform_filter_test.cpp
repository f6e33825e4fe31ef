#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/error.hpp"
#include "filters/filter_defs.hpp"
#include "pixels/blur.hpp"
#include "transform/transform_pixels.hpp"
#include "test_support.hpp"

namespace qv {
namespace {

using transform::Raster;
using transform::transform_pixels;
using test::pixels_of;

TEST(TransformPixels, IdentityAndWholePixelMovesKeepEveryPixel) {
  const Bytes rgba = pixels_of({{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 0, 0},
                                {1, 2, 3, 4}, {90, 80, 70, 255}, {10, 20, 30, 200}});
  std::vector<Raster> levels{{rgba, {3, 4, 3, 2}}};
  const auto same = transform_pixels(levels, Matrix2D{});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->rect, (Rect{3, 4, 3, 2}));
  EXPECT_EQ(same->rgba, rgba);
  const auto moved = transform_pixels(levels, Matrix2D{}.translate(-5, 2));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->rect, (Rect{-2, 6, 3, 2}));
  EXPECT_EQ(moved->rgba, rgba);
  EXPECT_EQ(levels.size(), 1u);
}

TEST(TransformPixels, AQuarterTurnTurnsTheRaster) {
  std::vector<Raster> levels{{pixels_of({{10, 0, 0, 255}, {20, 0, 0, 255}}), {0, 0, 2, 1}}};
  const auto turned = transform_pixels(levels, Matrix2D{}.rotate(std::numbers::pi / 2));
  ASSERT_TRUE(turned);
  // Counter-clockwise on screen: the row becomes a column going up.
  EXPECT_EQ(turned->rect, (Rect{0, -2, 1, 2}));
  EXPECT_EQ(turned->rgba, pixels_of({{20, 0, 0, 255}, {10, 0, 0, 255}}));
}

TEST(TransformPixels, SamplesStraightAlphaWithoutDarkeningEdges) {
  std::vector<Raster> levels{{pixels_of({{255, 0, 0, 255}, {0, 255, 0, 0}}), {0, 0, 2, 1}}};
  const auto half = transform_pixels(levels, Matrix2D{}.translate(0.5, 0));
  ASSERT_TRUE(half);
  EXPECT_EQ(half->rect, (Rect{0, 0, 3, 1}));
  EXPECT_EQ(half->rgba, pixels_of({{255, 0, 0, 128}, {255, 0, 0, 128}, {0, 0, 0, 0}}));
}

TEST(TransformPixels, DegenerateAndOversizedResultsGiveNone) {
  std::vector<Raster> levels{{Bytes(4 * 3 * 4, 255), {0, 0, 4, 3}}};
  EXPECT_FALSE(transform_pixels(levels, Matrix2D{1, 2, 2, 4, 0, 0}));
  EXPECT_FALSE(transform_pixels(levels, Matrix2D{0, 0, 0, 0, 5, 5}));
  EXPECT_FALSE(transform_pixels(levels, Matrix2D{NAN, 0, 0, 1, 0, 0}));
  EXPECT_FALSE(transform_pixels(levels, Matrix2D{}.scale(30000, 1)));       // 120000 wide
  EXPECT_FALSE(transform_pixels(levels, Matrix2D{}.scale(10000, 10000)));   // 40000 × 30000
  EXPECT_TRUE(transform_pixels(levels, Matrix2D{}.scale(20000, 1)));        // 80000 × 3
  std::vector<Raster> empty{{Bytes{}, {0, 0, 0, 5}}};
  EXPECT_FALSE(transform_pixels(empty, Matrix2D{}));
  std::vector<Raster> lying{{Bytes(8), {0, 0, 4, 3}}};
  EXPECT_THROW(transform_pixels(lying, Matrix2D{}), Error);
}

TEST(TransformPixels, StrongShrinkingStepsDownAnAlphaWeightedPyramid) {
  std::vector<Raster> tip{{pixels_of({{255, 0, 0, 255}, {0, 255, 0, 0}, {0, 255, 0, 0}, {0, 255, 0, 0}}), {0, 0, 2, 2}}};
  ASSERT_TRUE(transform_pixels(tip, Matrix2D{}.scale(0.25, 0.25)));
  ASSERT_EQ(tip.size(), 2u);
  EXPECT_EQ(tip[1].rect, (Rect{0, 0, 1, 1}));
  EXPECT_EQ(tip[1].rgba, pixels_of({{255, 0, 0, 64}}));

  std::vector<Raster> big{{Bytes(8 * 8 * 4, 200), {0, 0, 8, 8}}};
  const auto small = transform_pixels(big, Matrix2D{}.scale(0.1, 0.1));
  ASSERT_TRUE(small);
  ASSERT_EQ(big.size(), 3u);  // 4 × 4 and 2 × 2, reused by the next call
  EXPECT_EQ(big[2].rect, (Rect{0, 0, 2, 2}));
  EXPECT_EQ(small->rect, (Rect{0, 0, 1, 1}));
  EXPECT_EQ(small->rgba, pixels_of({{200, 200, 200, 200}}));
  ASSERT_TRUE(transform_pixels(big, Matrix2D{}.scale(0.1, 0.1)));
  EXPECT_EQ(big.size(), 3u);
}

TEST(FilterDefs, UnsharpMaskDefaultsAndUnknownFilters) {
  const auto unsm = filters::create_filter_descriptor("UnsM");
  ASSERT_TRUE(unsm);
  EXPECT_EQ((*unsm)["Amnt"], (Json{{"t", "UntF"}, {"v", {{"type", "#Prc"}, {"val", 142}}}}));
  EXPECT_EQ((*unsm)["Rds"], (Json{{"t", "UntF"}, {"v", {{"type", "#Pxl"}, {"val", 4.5}}}}));
  EXPECT_EQ((*unsm)["Thsh"], (Json{{"t", "long"}, {"v", 0}}));
  EXPECT_FALSE(filters::create_filter_descriptor("Blr "));
  Bytes dst(4);
  EXPECT_THROW(filters::apply_filter_to_pixels("Zzzz", Bytes(4), {0, 0, 1, 1}, Json::object(), 0, 0, dst, {0, 0, 1, 1}),
               Error);
}

Json unsharp(double amount, double radius, int threshold) {
  Json d = *filters::create_filter_descriptor("UnsM");
  d["Amnt"]["v"]["val"] = amount;
  d["Rds"]["v"]["val"] = radius;
  d["Thsh"]["v"] = threshold;
  return d;
}

TEST(FilterDefs, UnsharpMaskSharpensEdgesAndLeavesFlatAreas) {
  const Rect r{0, 0, 6, 1};
  Bytes flat(24);
  for (std::size_t i = 0; i < flat.size(); i += 4) flat[i] = 90, flat[i + 1] = 40, flat[i + 2] = 10, flat[i + 3] = 255;
  Bytes out(24, 0);
  filters::apply_filter_to_pixels("UnsM", flat, r, unsharp(15, 5, 0), 0, 0, out, r);
  EXPECT_EQ(out, flat);

  Bytes edge;
  for (int x = 0; x < 6; ++x) edge.insert(edge.end(), {static_cast<std::uint8_t>(x < 3 ? 60 : 180), 0, 0, 255});
  filters::apply_filter_to_pixels("UnsM", edge, r, unsharp(100, 1, 0), 0, 0, out, r);
  EXPECT_LT(out[2 * 4], 60);   // darker before the edge
  EXPECT_GT(out[3 * 4], 180);  // brighter after it
  EXPECT_EQ(out[0], 60);       // far from the edge, unchanged
  EXPECT_EQ(out[3 * 4 + 3], 255);
  filters::apply_filter_to_pixels("UnsM", edge, r, unsharp(100, 1, 255), 0, 0, out, r);
  EXPECT_EQ(out, edge);
}

TEST(FilterDefs, PremultipliedBlurKeepsColourNextToTransparency) {
  const auto box = [](std::span<std::uint8_t> rgba, Rect rect, double radius) {
    pixels::box_blur_rgba_in_place(rgba, rect, static_cast<int>(radius));
  };
  Bytes row = pixels_of({{255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  filters::apply_premultiplied_blur(1, box, row, {0, 0, 3, 1});
  EXPECT_EQ(row, pixels_of({{255, 0, 0, 170}, {255, 0, 0, 85}, {0, 0, 0, 0}}));

  // Below 1 a 3 × 3 kernel stands in for the blur; at 0 it changes nothing.
  const Bytes dots = pixels_of({{0, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}});
  Bytes same = dots;
  filters::apply_premultiplied_blur(0, box, same, {0, 0, 3, 1});
  EXPECT_EQ(same, dots);
  Bytes soft = dots;
  filters::apply_premultiplied_blur(0.5, box, soft, {0, 0, 3, 1});
  EXPECT_GT(soft[0], 0);
  EXPECT_LT(soft[4], 255);
}

}  // namespace
}  // namespace qv
