#include <gtest/gtest.h>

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

  // A flat colour stays exactly that colour at any scale.
  const std::array<std::uint8_t, 4> flat{12, 200, 77, 255};
  Bytes big;
  for (int i = 0; i < 97 * 61; ++i) big.insert(big.end(), flat.begin(), flat.end());
  const Bytes small = drawn(big, 97, 61, {3, 5, 13, 11});
  for (std::size_t i = 0; i < small.size(); i += 4)
    ASSERT_EQ((std::array<std::uint8_t, 4>{small[i], small[i + 1], small[i + 2], small[i + 3]}), flat) << i / 4;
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
}

}  // namespace
}  // namespace qv::pixels
