#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "core/error.hpp"
#include "core/notice.hpp"
#include "pixels/alloc.hpp"
#include "pixels/blur.hpp"
#include "pixels/buffer_ops.hpp"
#include "pixels/color_math.hpp"
#include "pixels/composite.hpp"
#include "pixels/convolve.hpp"
#include "pixels/dither.hpp"
#include "test_support.hpp"

namespace qv::pixels {
namespace {

using test::pixels_of;

Bytes repeat(std::array<std::uint8_t, 4> px, std::size_t n) {
  Bytes out;
  for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), px.begin(), px.end());
  return out;
}

TEST(AllocBuffer, RoundsUpZeroFillsAndReportsExhaustion) {
  const Bytes b = alloc_buffer(5);
  EXPECT_EQ(b, Bytes(8, 0));
  EXPECT_EQ(alloc_exact(5).size(), 5u);
  NoticeCapture capture;
  try {
    alloc_buffer((std::size_t{1} << 62) + 1);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "low_ram");
  }
  EXPECT_EQ(capture.notices(), (std::vector<Notice>{{NoticeKind::Alert, "Not enough RAM! (need 4398046511105 MB)"}}));
}

TEST(FillBuffer, ReplacesWordsOrKeepsTheMaskedBits) {
  Bytes rgba = pixels_of({{1, 2, 3, 4}, {5, 6, 7, 8}});
  fill_buffer(rgba, 0x00332211, 0xFF000000);
  EXPECT_EQ(rgba, pixels_of({{0x11, 0x22, 0x33, 4}, {0x11, 0x22, 0x33, 8}}));
  fill_buffer(rgba, 0x80FFFFFF, 0);
  EXPECT_EQ(rgba, pixels_of({{255, 255, 255, 0x80}, {255, 255, 255, 0x80}}));
}

TEST(BufferOps, CopyBufferChannelsAndUniformity) {
  const Bytes src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Bytes dst(12, 0);
  copy_buffer(src, dst);
  EXPECT_EQ(dst, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}));

  const Bytes rgba = pixels_of({{1, 2, 3, 40}, {5, 6, 7, 80}});
  Bytes alpha(2);
  extract_channel_byte(rgba, alpha, 3);
  EXPECT_EQ(alpha, (Bytes{40, 80}));
  Bytes back = pixels_of({{0, 0, 0, 0}, {9, 9, 9, 9}});
  extract_channel(Bytes{7, 8}, back, 1);
  EXPECT_EQ(back, pixels_of({{0, 7, 0, 0}, {9, 8, 9, 9}}));
  EXPECT_THROW(extract_channel(alpha, back, 4), Error);

  EXPECT_TRUE(is_buffer_uniform(Bytes(9, 3), 3));
  EXPECT_FALSE(is_buffer_uniform(Bytes{3, 3, 4}, 3));
  EXPECT_TRUE(is_buffer_uniform(Bytes{}, 3));
}

TEST(CopyPixels, CopiesTheOverlapOfBothRectsAndTheClip) {
  // Source 3 × 2 at (0, 0), pixels numbered 1 to 6; destination 3 × 3 at (1, 1).
  Bytes src;
  for (std::uint8_t i = 1; i <= 6; ++i) src.insert(src.end(), {i, i, i, i});
  Bytes dst(9 * 4, 0);
  copy_pixels(src, {0, 0, 3, 2}, dst, {1, 1, 3, 3});
  // The overlap is (1, 1) to (3, 2): source pixels 5 and 6 land at the top left.
  Bytes expected(9 * 4, 0);
  for (int k = 0; k < 4; ++k) expected[0 + k] = 5, expected[4 + k] = 6;
  EXPECT_EQ(dst, expected);

  Bytes clipped(9 * 4, 0);
  copy_pixels(src, {0, 0, 3, 2}, clipped, {1, 1, 3, 3}, Rect{2, 0, 5, 5});
  Bytes expected_clip(9 * 4, 0);
  for (int k = 0; k < 4; ++k) expected_clip[4 + k] = 6;
  EXPECT_EQ(clipped, expected_clip);

  Bytes untouched(9 * 4, 7);
  copy_pixels(src, {0, 0, 3, 2}, untouched, {10, 10, 3, 3});
  EXPECT_EQ(untouched, Bytes(9 * 4, 7));
  EXPECT_THROW(copy_pixels(Bytes(8), {0, 0, 3, 2}, dst, {1, 1, 3, 3}), Error);

  Bytes channel(4, 0);
  copy_channel(Bytes{1, 2, 3, 4, 5, 6}, {0, 0, 3, 2}, channel, {-1, 1, 2, 2});
  EXPECT_EQ(channel, (Bytes{0, 4, 0, 0}));
}

TEST(SampleNearest, TakesThePixelEachPositionFallsOn) {
  // A 5 × 1 row of pixels whose red byte is their column.
  Bytes row;
  for (std::uint8_t x = 0; x < 5; ++x) row.insert(row.end(), {x, 0, 0, 255});
  const auto reds = [](const Bytes& b) {
    std::vector<int> out;
    for (std::size_t i = 0; i < b.size(); i += 4) out.push_back(b[i]);
    return out;
  };
  EXPECT_EQ(reds(sample_nearest(row, 5, 1, 2, 1)), (std::vector<int>{0, 2}));
  EXPECT_EQ(reds(sample_nearest(row, 5, 1, 3, 1)), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(reds(sample_nearest(row, 5, 1, 5, 1)), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(reds(sample_nearest(row, 5, 1, 1, 2)), (std::vector<int>{0, 0}));
  // All four bytes travel together.
  EXPECT_EQ(sample_nearest(repeat({9, 8, 7, 6}, 4), 2, 2, 1, 1), (Bytes{9, 8, 7, 6}));
  EXPECT_THROW(sample_nearest(row, 5, 2, 2, 1), Error);  // the buffer holds one row only
  EXPECT_THROW(sample_nearest(row, 5, 1, 0, 1), Error);
}

TEST(TraceChannelBoundary, MarksInsidePixelsOnTheEdgeOfTheShapeOrTheBounds) {
  // 5 × 4; a 3 × 3 block of 200 touching the right border, one pixel of 100.
  const Bytes src = {
      0, 0,   0,   0,   0,
      0, 200, 200, 200, 200,
      0, 200, 200, 200, 200,
      0, 100, 200, 200, 200,
  };
  Bytes dst(20, 9);
  trace_channel_boundary(src, dst, {4, 4, 5, 4});
  const Bytes expected = {
      9, 9,   9,   9,   9,
      9, 255, 255, 255, 255,
      9, 255, 9,   9,   255,
      9, 9,   255, 255, 255,
  };
  EXPECT_EQ(dst, expected);
}

TEST(MipPyramidBox, HalvesWithRoundedBlockMeansUntilASideIsUnderTwo) {
  std::vector<ChannelLevel> chain{{Bytes{0, 1, 2, 3, 250, 4, 5, 6, 7, 251, 9, 9, 9, 9, 9}, {0, 0, 5, 3}}};
  build_mip_pyramid_box(chain);
  ASSERT_EQ(chain.size(), 2u);
  // (0 + 1 + 4 + 5 + 2) >> 2 = 3 and (2 + 3 + 6 + 7 + 2) >> 2 = 5; the odd row and column are dropped.
  EXPECT_EQ(chain[1].channel, (Bytes{3, 5}));
  EXPECT_EQ(chain[1].rect, (Rect{0, 0, 2, 1}));
  std::vector<ChannelLevel> square{{Bytes(64, 255), {0, 0, 8, 8}}};
  build_mip_pyramid_box(square);
  ASSERT_EQ(square.size(), 4u);
  EXPECT_EQ(square[3].rect, (Rect{0, 0, 1, 1}));
  EXPECT_EQ(square[3].channel, Bytes{255});
}

TEST(CompositeNormalDithered, AnOpaqueSourceAtFullOpacityGivesTheSourcePixel) {
  const Bytes src = pixels_of({{10, 20, 30, 255}, {1, 2, 3, 0}});
  Bytes dst = pixels_of({{200, 200, 200, 128}, {200, 200, 200, 128}});
  composite_normal_dithered(src, {0, 0, 2, 1}, dst, {0, 0, 2, 1}, {0, 0, 2, 1}, 1.0, 99);
  EXPECT_EQ(dst, pixels_of({{10, 20, 30, 255}, {200, 200, 200, 128}}));
}

TEST(CompositeNormalDithered, APinnedSeedGivesFixedBytes) {
  // s = 0.3 over an opaque destination: alpha is 255 whatever the noise.
  Bytes over = repeat({0, 0, 255, 255}, 8);
  composite_normal_dithered(repeat({255, 0, 0, 255}, 8), {0, 0, 4, 2}, over, {0, 0, 4, 2}, {0, 0, 4, 2}, 0.3, 12345);
  EXPECT_EQ(over, repeat({77, 0, 179, 255}, 8));
  // Over a clear destination the alpha 76.5 is dithered between 76 and 77.
  Bytes clear(32, 0);
  composite_normal_dithered(repeat({255, 0, 0, 255}, 8), {0, 0, 4, 2}, clear, {0, 0, 4, 2}, {0, 0, 4, 2}, 0.3, 12345);
  const std::uint8_t alphas[] = {76, 77, 77, 76, 77, 76, 76, 76};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(clear[4 * i + 3], alphas[i]) << i;
    EXPECT_EQ(clear[4 * i], 255) << i;
  }
}

TEST(CompositeNormalDithered, DitheringAveragesToTheExactAlphaAndTheSeedSourceIsUsed) {
  const std::uint32_t seeds[] = {1, 2};
  int call = 0;
  DitherSeedSource previous = set_dither_seed_source([&] { return seeds[call++ % 2]; });
  Bytes a(4096 * 4, 0), b(4096 * 4, 0), c(4096 * 4, 0);
  const Bytes src = repeat({255, 255, 255, 255}, 4096);
  const Rect r{0, 0, 64, 64};
  composite_normal_dithered(src, r, a, r, r, 0.3);
  composite_normal_dithered(src, r, b, r, r, 0.3);
  pin_dither_seed(1);
  composite_normal_dithered(src, r, c, r, r, 0.3);
  set_dither_seed_source(std::move(previous));
  EXPECT_EQ(call, 2);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, c);
  double sum = 0;
  for (std::size_t i = 3; i < a.size(); i += 4) sum += a[i];
  EXPECT_NEAR(sum / 4096, 76.5, 0.1);
}

TEST(CompositeNormalDithered, WorksInsideTheOverlapOfTheThreeRectsOnly) {
  const Bytes src = repeat({9, 9, 9, 255}, 4);  // 2 × 2 at (1, 1)
  Bytes dst(9 * 4, 0);                           // 3 × 3 at (0, 0)
  composite_normal_dithered(src, {1, 1, 2, 2}, dst, {0, 0, 3, 3}, {0, 2, 3, 1}, 1.0, 0);
  Bytes expected(9 * 4, 0);
  for (int px : {7, 8})
    for (int k = 0; k < 4; ++k) expected[px * 4 + k] = k == 3 ? 255 : 9;
  EXPECT_EQ(dst, expected);
  EXPECT_THROW(composite_normal_dithered(src, {1, 1, 3, 2}, dst, {0, 0, 3, 3}, {0, 0, 3, 3}, 1.0, 0), Error);
}

TEST(CompositeNormalDitheredClipped, WeighsByMaskAndOpacity) {
  const Bytes src = repeat({200, 100, 0, 255}, 6);
  Bytes dst = repeat({0, 50, 250, 128}, 6);
  const Bytes mask = {0, 64, 128, 255, 200, 1};
  composite_normal_dithered_clipped(src, {0, 0, 3, 2}, dst, {0, 0, 3, 2}, mask, {0, 0, 3, 2}, 1.0, 12345);
  EXPECT_EQ(dst, pixels_of({{0, 50, 250, 128}, {80, 70, 150, 160}, {134, 84, 83, 192},
                            {200, 100, 0, 255}, {176, 94, 30, 228}, {1, 50, 248, 128}}));
  Bytes half = repeat({0, 0, 0, 0}, 6);
  composite_normal_dithered_clipped(src, {0, 0, 3, 2}, half, {0, 0, 3, 2}, Bytes(6, 255), {0, 0, 3, 2}, 0.0, 1);
  EXPECT_EQ(half, repeat({0, 0, 0, 0}, 6));
}

TEST(BoxBlur, AveragesAWindowWithRepeatedEdgesRoundedHalfUp) {
  const auto blur_row = [](Bytes values, int radius) {
    Bytes rgba;
    for (std::uint8_t v : values) rgba.insert(rgba.end(), {v, v, v, v});
    box_blur_rgba_in_place(rgba, {0, 0, static_cast<std::int32_t>(values.size()), 1}, radius);
    Bytes out;
    for (std::size_t i = 0; i < rgba.size(); i += 4) out.push_back(rgba[i + 3]);
    return out;
  };
  EXPECT_EQ(blur_row({0, 0, 255, 0, 0}, 1), (Bytes{0, 85, 85, 85, 0}));
  EXPECT_EQ(blur_row({255, 0, 0}, 1), (Bytes{170, 85, 0}));
  EXPECT_EQ(blur_row({0, 0, 1, 1}, 1), (Bytes{0, 0, 1, 1}));   // 1/3 down, 2/3 up
  EXPECT_EQ(blur_row({0, 3, 0, 0}, 1), (Bytes{1, 1, 1, 0}));   // 1.5 rounds up
  EXPECT_EQ(blur_row({255, 0, 0}, 1000000), (Bytes{128, 127, 127}));
  EXPECT_EQ(blur_row({4, 8}, 0), (Bytes{4, 8}));

  // Horizontal then vertical on a 3 × 3 single bright pixel.
  Bytes rgba(9 * 4, 0);
  rgba[4 * 4] = 255;
  box_blur_rgba_in_place(rgba, {0, 0, 3, 3}, 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(rgba[4 * i], 28) << i;  // 255 / 9 per pass pair: 85 / 3
}

TEST(Convolution, RoundsHalfUpClampsAndMasksAlpha) {
  EXPECT_EQ(normalize_kernel(std::vector<double>{1, 2, 1}), (std::vector<double>{0.25, 0.5, 0.25}));
  EXPECT_EQ(normalize_kernel(std::vector<double>{-1, 2, -1}), (std::vector<double>{-1, 2, -1}));

  // A 1 × 3 row: the sharpen kernel clamps at both ends.
  const Bytes src = pixels_of({{10, 0, 255, 100}, {20, 128, 255, 100}, {30, 0, 0, 200}});
  const std::vector<double> sharpen = {0, 0, 0, -1, 3, -1, 0, 0, 0};
  Bytes dst = pixels_of({{0, 0, 0, 7}, {0, 0, 0, 7}, {0, 0, 0, 7}});
  convolve_rgba(src, dst, 3, 1, sharpen, 0);
  EXPECT_EQ(dst, pixels_of({{0, 0, 255, 7}, {20, 255, 255, 7}, {40, 0, 0, 7}}));
  convolve_rgba(src, dst, 3, 1, sharpen, 0xFF000000u);
  EXPECT_EQ(dst[3], 100);
  EXPECT_EQ(dst[7], 0);
  EXPECT_EQ(dst[11], 255);
  const std::vector<double> half = {0, 0, 0, 0, 0.5, 0, 0, 0, 0};
  convolve_rgba(pixels_of({{3, 5, 1, 1}}), dst, 1, 1, half, 0xFF000000u);
  EXPECT_EQ(Bytes(dst.begin(), dst.begin() + 4), (Bytes{2, 3, 1, 1}));
  EXPECT_THROW(convolve_rgba(src, dst, 3, 1, std::vector<double>{1, 2}, 0), Error);

  const Bytes ch = {9, 9, 9, 9, 9, 9, 20, 9, 9, 9, 9, 9};
  Bytes out(12, 1);
  convolve_channel_3x3(ch, out, 4, 3, std::vector<double>{0, -1, 0, -1, 5, -1, 0, -1, 0});
  EXPECT_EQ(out, (Bytes{1, 1, 1, 1, 1, 0, 64, 1, 1, 1, 1, 1}));
}

TEST(ColourMath, HexconeConversionsRoundTrip) {
  const struct {
    double r, g, b, h, s, v;
  } cases[] = {{1, 0, 0, 0, 1, 1}, {0, 1, 0, 1.0 / 3, 1, 1}, {0, 0, 1, 2.0 / 3, 1, 1},
               {1, 0, 1, 5.0 / 6, 1, 1}, {0.5, 0.5, 0.5, 0, 0, 0.5}, {0, 0, 0, 0, 0, 0},
               {0.5, 0.25, 0.25, 0, 0.5, 0.5}};
  for (const auto& c : cases) {
    const Hsv hsv = rgb_to_hsv(c.r, c.g, c.b);
    EXPECT_NEAR(hsv.h, c.h, 1e-12);
    EXPECT_NEAR(hsv.s, c.s, 1e-12);
    EXPECT_NEAR(hsv.v, c.v, 1e-12);
    const Rgb rgb = hsv_to_rgb(hsv.h, hsv.s, hsv.v);
    EXPECT_NEAR(rgb.r, c.r, 1e-12);
    EXPECT_NEAR(rgb.g, c.g, 1e-12);
    EXPECT_NEAR(rgb.b, c.b, 1e-12);
  }
  EXPECT_LT(rgb_to_hsv(1, 0, 0.001).h, 1);
}

}  // namespace
}  // namespace qv::pixels
