// What a stroke costs: a paint stroke's tiles, showing them over a picture,
// the composite over opaque pixels, and what the caches keep across strokes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "brush/brush_tip.hpp"
#include "brush/stamp_cache.hpp"
#include "brush_support.hpp"
#include "pixels/composite.hpp"
#include "pixels/dither.hpp"

namespace qv::brush {
namespace {

using test::Preset;

// The composite's documented arithmetic for one pixel, with its noise byte.
void reference_over(const std::uint8_t* sp, std::uint8_t* dp, double opacity, std::uint32_t n) {
  if (sp[3] == 0) return;
  const double s = sp[3] * opacity / 255, t = dp[3] / 255.0 * (1 - s);
  if (s >= 1) {
    std::memcpy(dp, sp, 3);
    dp[3] = 255;
    return;
  }
  for (int c = 0; c < 3; ++c) dp[c] = static_cast<std::uint8_t>(std::floor((sp[c] * s + dp[c] * t) / (s + t) + 0.5));
  dp[3] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(std::floor((s + t) * 65280)) + n) >> 8);
}

std::uint32_t noise_at(std::uint32_t index, std::uint32_t seed) {
  return (pixels::wang_hash((index & ~3u) + seed) >> (8 * (index & 3))) & 0xFF;
}

TEST(CompositeOverOpaque, EverySourceOverOpaquePixelsGivesTheReferenceBytes) {
  // Every source alpha with every source byte, over opaque pixels of many
  // values, with here and there a pixel that is not opaque (a group of four
  // then takes the dithered arithmetic, whose noise must still count right).
  std::mt19937 random(11);
  const std::int32_t width = 256, height = 256;
  Bytes src(std::size_t(width) * height * 4), dst(src.size());
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* s = &src[(std::size_t(y) * width + x) * 4];
      std::uint8_t* d = &dst[(std::size_t(y) * width + x) * 4];
      s[0] = static_cast<std::uint8_t>(x), s[1] = static_cast<std::uint8_t>(255 - x), s[2] = static_cast<std::uint8_t>(random());
      s[3] = static_cast<std::uint8_t>(y);
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(random());
      d[3] = random() % 97 == 0 ? static_cast<std::uint8_t>(random()) : 255;
    }
  }
  const Rect rect{0, 0, width, height};
  const Rect clip{3, 0, width - 5, height};  // groups of four that do not start at the row
  Bytes expected = dst;
  const std::uint32_t seed = 0x5eed;
  std::uint32_t index = 0;
  for (std::int32_t y = clip.y; y < clip.bottom(); ++y)
    for (std::int32_t x = clip.x; x < clip.right(); ++x, ++index) {
      const std::size_t i = (std::size_t(y) * width + x) * 4;
      reference_over(&src[i], &expected[i], 1, noise_at(index, seed));
    }
  pixels::composite_normal_dithered(src, rect, dst, rect, clip, 1, seed);
  for (std::size_t i = 0; i < dst.size(); i += 4)
    ASSERT_EQ(std::memcmp(&dst[i], &expected[i], 4), 0) << "pixel " << i / 4 << ": source alpha " << int(src[i + 3]);
}

// A diagonal of dabs across a large stroke rect.
void diagonal(BrushStroke& s, double from, double to) {
  s.move_to(from, from, 1);
  for (double p = from + 10; p <= to; p += 10) s.line_to(p, p, 1);
  s.finish();
}

TEST(StrokeTiles, APaintStrokeHoldsTheTilesItReachedAndShowsThemAsItsBufferWould) {
  const Rect rect{0, 0, 6000, 4000};
  pixels::pin_dither_seed(77);
  BrushStroke s(Preset().diameter(20).hardness(40).text(), {}, test::paint_settings(0.6), 0x3366CC, 0, rect);
  diagonal(s, 100, 1300);
  // Tiles along the diagonal only, at most three for each tile it crosses.
  constexpr std::size_t kTileBytes = std::size_t{StrokeTiles::kSide} * StrokeTiles::kSide * 4;
  EXPECT_GT(s.pixel_bytes(), 0u);
  EXPECT_LE(s.pixel_bytes(), 3 * (1300 / StrokeTiles::kSide + 1) * kTileBytes);
  const std::vector<Rect> tiles = s.painted_tiles(rect);
  Rect bounds;
  for (const Rect& t : tiles) bounds = bounds.unite(t);
  EXPECT_EQ(bounds.intersect(s.dirty_bounds()), s.dirty_bounds());
  EXPECT_TRUE(s.painted_tiles({3000, 100, 500, 500}).empty());
  const std::vector<Rect> cut = s.painted_tiles({500, 500, 40, 40});
  ASSERT_FALSE(cut.empty());
  for (const Rect& t : cut) EXPECT_EQ(t.intersect({500, 500, 40, 40}), t);

  // Shown over half-transparent pixels, where the dithering shows: the tiles
  // give the bytes the whole buffer gives, with the same seed.
  const Rect region{90, 90, 700, 700};
  Bytes over(std::size_t(region.area()) * 4);
  for (std::size_t i = 0; i < over.size(); i += 4) over[i] = 200, over[i + 1] = 10, over[i + 2] = 90, over[i + 3] = 128;
  Bytes from_tiles = over, from_buffer = over;
  s.composite_over(from_tiles, region, region, 1);
  const std::span<std::uint8_t> buffer = s.buffer();  // lays the tiles out
  pixels::composite_normal_dithered(buffer, rect, from_buffer, region, region, 1);
  pixels::pin_dither_seed(std::nullopt);
  EXPECT_EQ(from_tiles, from_buffer);
  EXPECT_NE(from_tiles, over);
  EXPECT_EQ(s.painted_tiles(region), std::vector<Rect>{region});
}

TEST(StrokeTiles, ALaterStrokeStartsFromTransparentTilesWhateverEarlierOnesPainted) {
  const Rect rect{0, 0, 1024, 1024};
  {
    BrushStroke first(Preset().diameter(300).text(), {}, test::paint_settings(), 0x112233, 0, rect);
    diagonal(first, 100, 900);
  }
  // Its tiles went back to be kept; this stroke's are cleared before use.
  BrushStroke second(Preset().diameter(10).text(), {}, test::paint_settings(), 0x445566, 0, rect);
  second.move_to(500, 500, 1);
  const Rect dab = second.dirty_bounds();
  ASSERT_FALSE(dab.is_empty());
  for (const Rect& tile : second.painted_tiles(rect)) {
    for (std::int32_t y = tile.y; y < tile.bottom(); ++y)
      for (std::int32_t x = tile.x; x < tile.right(); ++x)
        if (dab.intersect({x, y, 1, 1}).is_empty()) ASSERT_EQ(test::alpha_at(second, x, y), 0) << x << ", " << y;
  }
}

TEST(TipCache, TipsAreDrawnOncePerTipAndKeptWithinTheirBound) {
  const std::size_t before = brush_shapes_built();
  // Two strokes of one tip (brush keys apart) share its raster; another
  // diameter, or a sample with the same id but other bytes, draws anew.
  BrushStroke a(Preset().diameter(41).hardness(30).name("a").text(), {}, test::paint_settings(), 0, 0, {0, 0, 8, 8});
  BrushStroke b(Preset().diameter(41).hardness(30).name("b").text(), {}, test::paint_settings(), 0, 0, {0, 0, 8, 8});
  EXPECT_EQ(brush_shapes_built(), before + 1);
  EXPECT_EQ(a.shape_rect(), b.shape_rect());
  BrushStroke c(Preset().diameter(42).hardness(30).text(), {}, test::paint_settings(), 0, 0, {0, 0, 8, 8});
  EXPECT_EQ(brush_shapes_built(), before + 2);
  Sample sample{"tip-1", {0, 0, 4, 4}, Bytes(16, 200)};
  const std::string sampled = Preset().sampled("tip-1").text();
  BrushStroke d(sampled, {sample}, test::paint_settings(), 0, 0, {0, 0, 8, 8});
  BrushStroke e(sampled, {sample}, test::paint_settings(), 0, 0, {0, 0, 8, 8});
  EXPECT_EQ(brush_shapes_built(), before + 3);
  sample.channel[5] = 7;
  BrushStroke f(sampled, {sample}, test::paint_settings(), 0, 0, {0, 0, 8, 8});
  EXPECT_EQ(brush_shapes_built(), before + 4);

  // Many tips: at most kTipCacheEntries kept, and within the byte bound
  // beside the newest however large that is.
  for (int i = 0; i < 12; ++i) BrushStroke(Preset().diameter(500 + i).hardness(0).text(), {}, test::paint_settings(), 0, 0, {0, 0, 8, 8});
  EXPECT_LE(brush_shape_cache_bytes(), kTipCacheBytes);
  const std::size_t built = brush_shapes_built();
  BrushStroke(Preset().diameter(511).hardness(0).text(), {}, test::paint_settings(), 0, 0, {0, 0, 8, 8});
  EXPECT_EQ(brush_shapes_built(), built) << "the newest tip is kept";
  BrushStroke(Preset().diameter(500).hardness(0).text(), {}, test::paint_settings(), 0, 0, {0, 0, 8, 8});
  EXPECT_EQ(brush_shapes_built(), built + 1) << "the oldest went";
}

TEST(StampCache, ALargeStampIsKeptWhileItsBrushIsInUse) {
  // A soft 1500 px tip, unscaled: a stamp of 2325² pixels, past what a bucket
  // keeps of small stamps.
  const Rect rect{0, 0, 4000, 4000};
  const std::string large = Preset().diameter(1500).hardness(0).name("large stamp").text();
  BrushStroke s(large, {}, test::paint_settings(), 0, 0, rect);
  std::vector<Rect> dabs;
  s.on_dab = [&](const DabRecord& d) { dabs.push_back(d.rect); };
  s.move_to(2000, 2000, 1);
  const Matrix2D m = Matrix2D{}.translate(-s.shape_rect().width / 2.0, -s.shape_rect().height / 2.0).translate(2000, 2000);
  const std::shared_ptr<Stamp> first = s.fetch_brush_stamp(m, {2000, 2000});
  EXPECT_GT(first->rect.area(), StampCache::kPrunePixels);
  Matrix2D moved = m;
  EXPECT_EQ(s.fetch_brush_stamp(moved.translate(300, 0), {2300, 2000}), first) << "a hit, moved";
  EXPECT_EQ(first->rect.x, dabs[0].x + 300);

  // Another brush in use gives it up: its bucket keeps no more than small stamps.
  BrushStroke other(Preset().diameter(9).name("small after large").text(), {}, test::paint_settings(), 0, 0, {0, 0, 64, 64});
  other.move_to(30, 30, 1);
  for (const auto& bucket : stamp_cache().buckets)
    if (bucket->key == s.brush_cache_key()) EXPECT_LE(bucket->cached_pixel_area, StampCache::kKeepPixels);
}

}  // namespace
}  // namespace qv::brush
