// The stamp cache: matching rules, sharing, eviction and pruning, pixel snap,
// and the dab composite that must give the reference composite's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "brush/dab_composite.hpp"
#include "brush/stamp_cache.hpp"
#include "brush_support.hpp"
#include "pixels/composite.hpp"

namespace qv::brush {
namespace {

using test::Preset;

// A stroke whose brush key no other test uses.
BrushStroke stroke_of(Preset preset, const std::string& name, StrokeSettings settings = test::paint_settings()) {
  return BrushStroke(preset.name(name).text(), {}, settings, 0, 0, {0, 0, 64, 64});
}

// A dab matrix as strokes make them: the raster centred, shrunk by its scale.
Matrix2D dab_matrix(const BrushStroke& s, double tx, double ty, double turn = 0) {
  const Rect r = s.shape_rect();
  return Matrix2D{}
      .translate(-r.width / 2.0, -r.height / 2.0)
      .scale(1 / s.brush_scale(), 1 / s.brush_scale())
      .rotate(turn)
      .translate(tx, ty);
}

TEST(StampCache, MatchingRules) {
  const Matrix2D base{0.8, 0.1, -0.1, 0.8, 3, 4};
  struct Case {
    Matrix2D other;
    bool similar;
  };
  const Case cases[] = {
      {{0.8, 0.1, -0.1, 0.8, 90, -7}, true},   // translation does not matter
      {{0.85, 0.1, -0.1, 0.76, 3, 4}, true},   // within 0.1 per coefficient, scales close
      {{0.8, 0.21, -0.1, 0.8, 3, 4}, false},   // b differs by more than 0.1
      {{0.84, 0.1, -0.1, 0.84, 3, 4}, false},  // scales 0.025 or more apart
      {{0, 0, 0, 0, 3, 4}, false},             // a scale of 0 never matches
  };
  for (const Case& c : cases) EXPECT_EQ(matrices_similar(base, c.other), c.similar) << c.other.a << " " << c.other.b;
  EXPECT_FALSE(matrices_similar({}, {0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(subpixel_offset(10.25, -0.75), (Point{0.25, 0.25}));
  EXPECT_NEAR(subpixel_dist({0.9, 0.5}, {0.05, 0.5}), 0.15, 1e-12);
  EXPECT_NEAR(subpixel_dist({0.1, 0.1}, {0.4, 0.5}), 0.5, 1e-12);
}

TEST(StampCache, SharesStampsAcrossSmallSubpixelOffsets) {
  struct Case {
    double diameter, x1, x2;
    bool shared;
  };
  const Case cases[] = {
      {20, 10.1, 10.25, true},
      {20, 10.1, 10.4, false},
      {20, 10.9, 11.05, true},  // 0.9 and 0.05 are 0.15 apart across the wrap
      {60, 10.1, 10.4, true},   // larger than 2500 pixels: any offset
  };
  int n = 0;
  for (const Case& c : cases) {
    BrushStroke s = stroke_of(Preset().diameter(c.diameter), "share " + std::to_string(n++));
    const auto first = s.fetch_brush_stamp(dab_matrix(s, c.x1, 20), {c.x1, 20});
    const Rect made = first->rect;
    const auto second = s.fetch_brush_stamp(dab_matrix(s, c.x2, 20), {c.x2, 20});
    EXPECT_EQ(first == second, c.shared) << c.diameter << " " << c.x1 << " " << c.x2;
    EXPECT_EQ(first->rect.area() > 2500, c.diameter == 60);
    // A shared stamp moves with the dab's translation.
    if (c.shared) EXPECT_EQ(second->rect.x, static_cast<std::int32_t>(std::floor(made.x - c.x1 + c.x2 + 0.5)));
  }
}

TEST(StampCache, AFourthBrushEvictsTheLeastRecentlyUsed) {
  std::vector<BrushStroke> strokes;
  for (const char* name : {"lru a", "lru b", "lru c", "lru d"}) strokes.push_back(stroke_of(Preset(), name));
  const auto use = [&](std::size_t i) { strokes[i].fetch_brush_stamp(dab_matrix(strokes[i], 20.5, 20.5), {20.5, 20.5}); };
  use(0), use(1), use(2), use(0), use(3);
  std::vector<std::string> keys;
  for (const auto& b : stamp_cache().buckets) keys.push_back(b->key);
  EXPECT_EQ(keys, (std::vector<std::string>{strokes[3].brush_cache_key(), strokes[0].brush_cache_key(),
                                            strokes[2].brush_cache_key()}));
  // The brush key is the preset's text followed by the pixel-snap setting's.
  EXPECT_EQ(strokes[0].brush_cache_key(), Preset().name("lru a").text() + "undefined");
}

TEST(StampCache, PrunesABucketPast2000StampsToTheThousandMostRecent) {
  BrushStroke s = stroke_of(Preset().diameter(3), "prune");
  std::shared_ptr<Stamp> last;
  const Rect r = s.shape_rect();
  for (int i = 0; i <= 2000; ++i) {
    // 16 offsets a quarter pixel apart at each of 126 scales 0.04 apart.
    const double k = (1 + 0.04 * (i / 16)) / s.brush_scale();
    const double tx = 20 + 0.25 * (i % 4), ty = 20 + 0.25 * (i / 4 % 4);
    const Matrix2D m = Matrix2D{}.translate(-r.width / 2.0, -r.height / 2.0).scale(k, k).translate(tx, ty);
    last = s.fetch_brush_stamp(m, {tx, ty});
    ASSERT_EQ(stamp_cache().buckets.front()->stamps.size(), i < 2000 ? std::size_t(i + 1) : 1000u);
  }
  const auto& bucket = *stamp_cache().buckets.front();
  EXPECT_EQ(bucket.stamps.front(), last);
  std::int64_t area = 0;
  for (const auto& st : bucket.stamps) area += st->rect.area();
  EXPECT_EQ(bucket.cached_pixel_area, area);
}

TEST(StampCache, PixelSnapPaintsSquaresAndThresholdedStamps) {
  StrokeSettings snap = test::paint_settings();
  snap.pixel_snap = true;
  snap.pixel_snap_text = "true";
  for (const double diameter : {1.0, 2.0, 3.0, 4.0, 9.0}) {
    BrushStroke s = stroke_of(Preset().diameter(diameter), "snap " + std::to_string(diameter), snap);
    s.move_to(20.3, 20.7, 1);
    std::size_t opaque = 0, other = 0;
    for (std::int32_t y = 0; y < 64; ++y)
      for (std::int32_t x = 0; x < 64; ++x) {
        const std::uint8_t a = test::alpha_at(s, x, y);
        opaque += a == 255;
        other += a != 0 && a != 255;
      }
    EXPECT_EQ(other, 0u) << diameter;
    if (diameter <= 3) {
      EXPECT_EQ(opaque, static_cast<std::size_t>(diameter * diameter)) << diameter;
      const auto at = [&](double v) { return static_cast<std::int32_t>(std::floor(v - diameter / 2 + 0.5)); };
      EXPECT_EQ(test::alpha_at(s, at(20.3), at(20.7)), 255);
    } else {
      EXPECT_GT(opaque, static_cast<std::size_t>(diameter * diameter / 3));
    }
  }
}

TEST(DabComposite, GivesTheReferenceCompositeBytes) {
  std::mt19937 random(7);
  const auto byte = [&] { return static_cast<std::uint8_t>(random() & 0xFF); };
  for (int round = 0; round < 60; ++round) {
    Stamp stamp;
    stamp.rect = {static_cast<std::int32_t>(random() % 20) - 5, static_cast<std::int32_t>(random() % 20) - 5,
                  static_cast<std::int32_t>(random() % 30) + 1, static_cast<std::int32_t>(random() % 30) + 1};
    stamp.colour = round % 3 == 0 ? 0 : (byte() | byte() << 8 | std::uint32_t{byte()} << 16);
    Bytes rgba(static_cast<std::size_t>(stamp.rect.area()) * 4);
    stamp.alpha.resize(static_cast<std::size_t>(stamp.rect.area()));
    for (std::size_t i = 0; i < stamp.alpha.size(); ++i) {
      const std::uint32_t pick = random() % 4;
      stamp.alpha[i] = pick == 0 ? 0 : pick == 1 ? 255 : byte();
      std::memcpy(&rgba[i * 4], &stamp.colour, 3);
      rgba[i * 4 + 3] = stamp.alpha[i];
    }
    compute_spans(stamp);
    const Rect dst_rect{0, 0, 24, 18};
    Bytes dst(static_cast<std::size_t>(dst_rect.area()) * 4);
    for (std::size_t i = 0; i < dst.size(); i += 4) {
      // Some pixels already of the stamp's colour, some transparent, some other.
      const std::uint32_t pick = random() % 3;
      if (pick == 0) std::memcpy(&dst[i], &stamp.colour, 3);
      else for (int c = 0; c < 3; ++c) dst[i + c] = byte();
      dst[i + 3] = random() % 4 == 0 ? 0 : byte();
    }
    Bytes expected = dst;
    const double opacity = round % 4 == 0 ? 1 : (random() % 1000) / 999.0;
    const std::uint32_t seed = random();
    pixels::composite_normal_dithered(rgba, stamp.rect, expected, dst_rect, stamp.rect, opacity, seed);
    OverFactors factors;
    composite_uniform_stamp(stamp, dst, dst_rect, factors, opacity, seed);
    ASSERT_EQ(dst, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace qv::brush
