#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "core/error.hpp"
#include "pixels/view_sample.hpp"
#include "test_support.hpp"

namespace qv::pixels {
namespace {

using test::pixels_of;

// A view drawn whole into a buffer of the placement's size.
Bytes drawn(const Bytes& image, std::int32_t w, std::int32_t h, Rect placement, std::int32_t cell = 8) {
  Bytes out(std::size_t(placement.area()) * 4, 7);
  draw_view(image, {0, 0, w, h}, w, h, out, placement, placement, placement, cell);
  return out;
}

TEST(DrawView, OneToOneShowsEachPixelOverTheCheckerboard) {
  // Cells of 1 view pixel: white at even x + y, grey at odd.
  const Bytes image = pixels_of({{10, 20, 30, 255}, {0, 0, 0, 0}, {200, 100, 0, 128}, {9, 9, 9, 0}});
  EXPECT_EQ(drawn(image, 4, 1, {0, 0, 4, 1}, 1),
            pixels_of({{10, 20, 30, 255},
                       {204, 204, 204, 255},
                       // (200·128 + 255·127) / 255 and so on, rounded.
                       {227, 177, 127, 255},
                       {204, 204, 204, 255}}));
  // The checkerboard is anchored at the view's origin, not the placement's.
  EXPECT_EQ(drawn(image, 4, 1, {1, 0, 4, 1}, 1)[4 * 1], 255);
}

TEST(DrawView, EachViewPixelAveragesItsAreaWeightedByAlpha) {
  // 4 × 2 onto 2 × 1: each view pixel is a 2 × 2 block. Two opaque red pixels
  // and two transparent black ones make red at half cover, not dark red.
  const Bytes image = pixels_of({{255, 0, 0, 255}, {0, 0, 0, 0}, {40, 40, 40, 255}, {60, 60, 60, 255},
                                 {0, 0, 0, 0}, {255, 0, 0, 255}, {80, 80, 80, 255}, {100, 100, 100, 255}});
  EXPECT_EQ(drawn(image, 4, 2, {0, 0, 2, 1}), pixels_of({{255, 128, 128, 255}, {70, 70, 70, 255}}));

  // 3 × 1 onto 2 × 1: view pixel 0 covers pixel 0 and half of pixel 1, so
  // two thirds of its area is pixel 0.
  const Bytes greys = pixels_of({{0, 0, 0, 255}, {90, 90, 90, 255}, {180, 180, 180, 255}});
  EXPECT_EQ(drawn(greys, 3, 1, {0, 0, 2, 1}), pixels_of({{30, 30, 30, 255}, {150, 150, 150, 255}}));

  // An average exactly halfway between two bytes rounds up: red 0.5, green 1.5.
  const Bytes halves = pixels_of({{1, 1, 0, 255}, {1, 1, 0, 255}, {1, 2, 0, 255}, {0, 2, 0, 255}, {0, 2, 0, 255}, {0, 1, 0, 255}});
  EXPECT_EQ(drawn(halves, 2, 3, {0, 0, 1, 1}), pixels_of({{1, 2, 0, 255}}));

  // A flat colour stays exactly that colour at any scale.
  const std::array<std::uint8_t, 4> flat{12, 200, 77, 255};
  Bytes big;
  for (int i = 0; i < 97 * 61; ++i) big.insert(big.end(), flat.begin(), flat.end());
  const Bytes small = drawn(big, 97, 61, {3, 5, 13, 11});
  for (std::size_t i = 0; i < small.size(); i += 4)
    ASSERT_EQ((std::array<std::uint8_t, 4>{small[i], small[i + 1], small[i + 2], small[i + 3]}), flat) << i / 4;
}

// The view pixel by its definition, in whole numbers: each image pixel
// weighs the area it shares with the view pixel (in units of 1 / (w · h) of
// an image pixel), and the checkerboard shows through the average's alpha.
std::array<std::uint8_t, 4> exact_view_pixel(const Bytes& image, std::int64_t w, std::int64_t h, Rect placement,
                                              std::int64_t u, std::int64_t v, std::int64_t cell) {
  const auto overlap = [](std::int64_t i, std::int64_t image_n, std::int64_t view_n, std::int64_t at) {
    return std::max<std::int64_t>(0, std::min((i + 1) * view_n, (at + 1) * image_n) - std::max(i * view_n, at * image_n));
  };
  std::uint64_t sum[4] = {};
  for (std::int64_t y = 0; y < h; ++y) {
    const std::int64_t wy = overlap(y, h, placement.height, v);
    if (wy == 0) continue;
    for (std::int64_t x = 0; x < w; ++x) {
      const std::uint64_t weight = std::uint64_t(wy * overlap(x, w, placement.width, u));
      const std::uint8_t* p = &image[std::size_t((y * w + x) * 4)];
      for (int c = 0; c < 3; ++c) sum[c] += weight * p[c] * p[3];
      sum[3] += weight * p[3];
    }
  }
  const std::int64_t vx = placement.x + u, vy = placement.y + v;
  const std::uint64_t under = (((vx / cell) + (vy / cell)) & 1) ? 204 : 255;
  const std::uint64_t d = 255 * std::uint64_t(w * h);
  std::array<std::uint8_t, 4> out{0, 0, 0, 255};
  // (colour·a + under·(255 − a)) / 255 of the average, rounded half up.
  for (int c = 0; c < 3; ++c) out[c] = std::uint8_t((2 * (sum[c] + under * (d - sum[3])) + d) / (2 * d));
  return out;
}

TEST(DrawView, EveryViewPixelIsTheExactlyRoundedAverage) {
  struct Case {
    const char* what;
    std::int32_t w, h;
    Rect placement;
    int alpha;  // 0 opaque, 1 any, 2 opaque but for a few clear pixels, 3 opaque and near white
  };
  const Case cases[] = {
      {"opaque, scaled down unevenly", 53, 41, {3, 2, 10, 9}, 0},
      {"any alpha, scaled down unevenly", 53, 41, {3, 2, 10, 9}, 1},
      {"opaque with a few clear pixels among the rows wholly inside", 97, 83, {0, 0, 17, 13}, 2},
      {"a width that is no multiple of four, one to one", 7, 5, {1, 1, 7, 5}, 1},
      {"rows and columns cut in three", 10, 10, {0, 0, 3, 3}, 1},
      {"one view pixel for all", 37, 29, {0, 0, 1, 1}, 1},
      {"scaled up", 3, 2, {0, 0, 7, 5}, 1},
      // Taller than a column's 32-bit sum allows.
      {"very tall and narrow", 3, 70001, {5, 5, 2, 3}, 3},
  };
  std::uint32_t seed = 12345;
  const auto next = [&] { return (seed = seed * 1664525 + 1013904223) >> 24; };
  for (const Case& c : cases) {
    Bytes image(std::size_t(c.w) * c.h * 4);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(next());
    for (std::size_t i = 3; i < image.size(); i += 4) {
      if (c.alpha == 0) image[i] = 255;
      if (c.alpha == 2) image[i] = next() < 8 ? 0 : 255;
      if (c.alpha == 3) image[i] = 255, image[i - 1] |= 0xf8, image[i - 2] |= 0xf8, image[i - 3] |= 0xf8;
    }
    const Bytes view = drawn(image, c.w, c.h, c.placement, 2);
    for (std::int32_t v = 0; v < c.placement.height; ++v) {
      for (std::int32_t u = 0; u < c.placement.width; ++u) {
        const std::size_t at = std::size_t(v * c.placement.width + u) * 4;
        const std::array<std::uint8_t, 4> got{view[at], view[at + 1], view[at + 2], view[at + 3]};
        ASSERT_EQ(got, exact_view_pixel(image, c.w, c.h, c.placement, u, v, 2)) << c.what << " at " << u << ", " << v;
      }
    }
  }
}

TEST(DrawView, AreasMapBothWays) {
  const Rect placement{10, 20, 2, 1};  // a 3 × 1 image shown 2 × 1 at (10, 20)
  EXPECT_EQ(view_area_of(3, 1, placement, {0, 0, 1, 1}), (Rect{10, 20, 1, 1}));
  EXPECT_EQ(view_area_of(3, 1, placement, {1, 0, 1, 1}), (Rect{10, 20, 2, 1}));
  EXPECT_EQ(view_area_of(3, 1, placement, {-5, -5, 100, 100}), placement);
  EXPECT_TRUE(view_area_of(3, 1, placement, {3, 0, 4, 1}).is_empty());
  EXPECT_EQ(view_source_of(3, 1, placement, {11, 0, 1, 100}), (Rect{1, 0, 2, 1}));
  EXPECT_EQ(view_source_of(3, 1, placement, {0, 0, 100, 100}), (Rect{0, 0, 3, 1}));
  EXPECT_TRUE(view_source_of(3, 1, placement, {0, 0, 10, 100}).is_empty());
}

TEST(DrawView, BandsOfSourceRowsDrawWhatTheWholeDraws) {
  // 8 × 12 pixels of distinct colours shown 5 × 7: drawn whole, and drawn in
  // bands of view rows, each given only the source rows it reads.
  Bytes image;
  for (int i = 0; i < 8 * 12; ++i) image.insert(image.end(), {std::uint8_t(i * 5), std::uint8_t(255 - i), std::uint8_t(i * 37), std::uint8_t(100 + i)});
  const Rect placement{2, 3, 5, 7};
  const Bytes whole = drawn(image, 8, 12, placement);
  Bytes banded(whole.size(), 7);
  for (std::int32_t y = placement.y; y < placement.bottom(); y += 3) {
    const Rect band{placement.x, y, placement.width, 3};
    const Rect rows = view_source_of(8, 12, placement, band);
    ASSERT_EQ(rows.x, 0);
    const Bytes part(image.begin() + rows.y * 8 * 4, image.begin() + (rows.y + rows.height) * 8 * 4);
    draw_view(part, {0, rows.y, 8, rows.height}, 8, 12, banded, placement, placement, band, 8);
  }
  EXPECT_EQ(banded, whole);

  // A clip leaves the rest of the destination as it was; a source that lacks
  // rows the clip reads is refused.
  Bytes clipped(whole.size(), 7);
  draw_view(image, {0, 0, 8, 12}, 8, 12, clipped, placement, placement, {4, 5, 1, 1}, 8);
  for (std::size_t i = 0; i < clipped.size(); i += 4) {
    const bool inside = i / 4 == std::size_t((5 - 3) * 5 + (4 - 2));
    EXPECT_EQ(clipped[i], inside ? whole[i] : 7) << i / 4;
  }
  const Bytes top(image.begin(), image.begin() + 2 * 8 * 4);
  EXPECT_THROW(draw_view(top, {0, 0, 8, 2}, 8, 12, clipped, placement, placement, placement, 8), Error);
}

TEST(DrawView, RefusesBadSizesAndShortBuffers) {
  Bytes out(16, 0);
  const Bytes image = pixels_of({{1, 2, 3, 4}});
  EXPECT_THROW(draw_view(image, {0, 0, 1, 1}, 0, 1, out, {0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0, 2, 2}, 8), Error);
  EXPECT_THROW(draw_view(image, {0, 0, 1, 1}, 1, 1, out, {0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0, 2, 2}, 0), Error);
  EXPECT_THROW(draw_view(image, {0, 0, 2, 1}, 2, 1, out, {0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0, 2, 2}, 8), Error);
  EXPECT_THROW(draw_view(image, {0, 0, 1, 1}, 1, 1, out, {0, 0, 3, 2}, {0, 0, 2, 2}, {0, 0, 2, 2}, 8), Error);
  EXPECT_THROW(view_area_of(1, 1, {0, 0, 0, 3}, {0, 0, 1, 1}), Error);
  // Past what the exact rounding holds (no such picture fits in memory).
  const Rect huge{0, 0, 1 << 17, 1 << 16};
  EXPECT_NO_THROW(draw_view(image, {0, 0, 1, 1}, 1 << 16, 1 << 16, out, {0, 0, 1, 1}, huge, {0, 0, 1, 1}, 8));
  EXPECT_THROW(draw_view(image, {0, 0, 1, 1}, 1 << 17, 1 << 16, out, {0, 0, 1, 1}, huge, {0, 0, 1, 1}, 8), Error);
}

}  // namespace
}  // namespace qv::pixels
