// Stroke plotting: pressure, the curve and its tangents, smoothing, spacing,
// scatter, the random draws, the modes, bounds, the shared buffer, the one-dab
// stamp and the cursor, and bounded work for hostile input.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "brush/brush_stamp.hpp"
#include "brush_support.hpp"
#include "core/error.hpp"
#include "pixels/dither.hpp"

namespace qv::brush {
namespace {

using test::DabLog;
using test::Preset;

const Rect kRect{0, 0, 128, 48};

BrushStroke paint(const Preset& preset, StrokeSettings settings = test::paint_settings(), Rect rect = kRect) {
  return BrushStroke(preset.text(), {}, std::move(settings), 0, 0xFFFFFF, rect);
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "";
}

TEST(BrushStrokeSpacing, DabsFollowTheSpacingOfTheMeanDiameter) {
  struct Case {
    double roundness, step;
  };
  // 15 px at 25 %: 3.75 px; a flattened tip is spaced closer, 0 % as 5 %.
  const Case cases[] = {{100, 3.75}, {20, 0.75}, {0, 0.1875}};
  for (const Case& c : cases) {
    BrushStroke s = paint(Preset().roundness(c.roundness));
    DabLog log(s);
    s.move_to(10, 20, 1);
    s.line_to(110, 20, 1);
    s.finish();
    ASSERT_GT(log.dabs.size(), 10u);
    EXPECT_EQ(log.dabs[0].point, (Point{10, 20}));
    for (std::size_t i = 1; i < log.dabs.size(); ++i) {
      EXPECT_NEAR(log.dabs[i].point.x - log.dabs[i - 1].point.x, c.step, 1e-9) << c.roundness << " dab " << i;
      EXPECT_EQ(log.dabs[i].point.y, 20);
    }
    EXPECT_GT(log.dabs.back().point.x, 110 - c.step - 1e-9);
  }
}

TEST(BrushStrokeSpacing, CarriesTheRemainderAcrossSegments) {
  BrushStroke s = paint(Preset());
  DabLog log(s);
  s.move_to(0, 20, 1);
  for (double x : {5.0, 11.0, 12.0, 31.0}) s.line_to(x, 20, 1);
  s.finish();
  for (std::size_t i = 1; i < log.dabs.size(); ++i) EXPECT_NEAR(log.dabs[i].point.x - log.dabs[i - 1].point.x, 3.75, 1e-6);
  EXPECT_EQ(log.dabs.size(), 9u);  // 0, 3.75, … 30
}

TEST(BrushStrokePressure, NormalisesAndRejectsNotANumber) {
  struct Case {
    std::optional<double> pressure;
    double diameter;
  };
  const Case cases[] = {{std::nullopt, 15}, {0, 0.75}, {7, 75}, {0.5, 7.5}, {-3, 0.75}};
  for (const Case& c : cases) {
    BrushStroke s = paint(Preset());
    DabLog log(s);
    s.move_to(30, 20, c.pressure);
    ASSERT_EQ(log.dabs.size(), 1u);
    EXPECT_DOUBLE_EQ(log.dabs[0].diameter, c.diameter);
    EXPECT_EQ(log.dabs[0].opacity, 1);
  }
  BrushStroke s = paint(Preset());
  DabLog log(s);
  EXPECT_EQ(error_of([&] { s.move_to(30, 20, NAN); }), "Pressure is not a number");
  s.move_to(30, 20, 1);
  EXPECT_EQ(error_of([&] { s.line_to(60, 20, NAN); }), "Pressure is not a number");
  s.finish();
  EXPECT_EQ(log.dabs.size(), 1u);
}

TEST(BrushStrokePressure, DynamicsChooseSizeOrOpacity) {
  StrokeSettings opacity_only = test::paint_settings(0.8);
  opacity_only.pressure_opacity = true;
  opacity_only.pressure_size = false;
  BrushStroke s = paint(Preset(), opacity_only);
  DabLog log(s);
  s.move_to(30, 20, 0.5);
  EXPECT_DOUBLE_EQ(log.dabs[0].diameter, 15);
  EXPECT_DOUBLE_EQ(log.dabs[0].opacity, 0.8 * 0.25);
}

TEST(BrushStrokeCalls, WhatEachCallingOrderPaints) {
  {
    BrushStroke s = paint(Preset());
    DabLog log(s);
    s.move_to(30, 20, 1);
    s.finish();
    EXPECT_EQ(log.dabs.size(), 1u);
    EXPECT_EQ(s.dirty_bounds(), s.segment_bounds());
  }
  {
    // Two points: a straight line from the start, whatever the smoothing.
    StrokeSettings smooth = test::paint_settings();
    smooth.smoothing = 10;
    BrushStroke s = paint(Preset(), smooth);
    DabLog log(s);
    s.move_to(10, 10, 1);
    s.line_to(40, 25, 1);
    EXPECT_EQ(log.dabs.size(), 1u);  // the second point waits for a third or the finish
    s.finish();
    EXPECT_GT(log.dabs.size(), 7u);
    for (const DabRecord& d : log.dabs) EXPECT_NEAR(d.point.y - 10, (d.point.x - 10) / 2, 1e-9);
  }
  {
    BrushStroke s = paint(Preset(), test::mode_settings(BrushMode::Smear));
    DabLog log(s);
    s.move_to(30, 20, 1);
    EXPECT_TRUE(log.dabs.empty());
    EXPECT_TRUE(s.segment_bounds().is_empty());
  }
  {
    // A repeated point changes nothing, not even the bounds.
    BrushStroke s = paint(Preset());
    DabLog log(s);
    int hooks = 0;
    s.on_segment_bounds = [&](const Rect&) { ++hooks; };
    s.move_to(10, 20, 1);
    s.line_to(20, 20, 1);
    s.line_to(30, 20, 1);
    const std::size_t dabs = log.dabs.size();
    const int calls = hooks;
    const Rect seg = s.segment_bounds();
    s.line_to(30, 20, 0.2);
    EXPECT_EQ(log.dabs.size(), dabs);
    EXPECT_EQ(hooks, calls);
    EXPECT_EQ(s.segment_bounds(), seg);
  }
}

TEST(BrushStrokeCurve, SmoothingLagsTheCursorByItsRadius) {
  StrokeSettings smooth = test::paint_settings();
  smooth.smoothing = 10;
  BrushStroke s = paint(Preset(), smooth);
  DabLog log(s);
  s.move_to(0, 20, 1);
  s.line_to(10, 20, 1);
  s.line_to(20, 20, 1);
  EXPECT_EQ(log.dabs.size(), 1u);  // the third point paints nothing
  s.line_to(30, 20, 1);
  s.finish();
  double far = 0;
  for (const DabRecord& d : log.dabs) far = std::max(far, d.point.x);
  EXPECT_LE(far, 20);
  EXPECT_GT(far, 20 - 3.75);
  EXPECT_EQ(s.cursor_position(), (Point{20, 20}));
}

TEST(BrushStrokeCurve, TangentRule) {
  struct Case {
    Point a, b, c, tangent;
  };
  const Case cases[] = {
      {{0, 0}, {1, 0}, {2, 0}, {0.35, 0}},  // straight through B
      {{0, 0}, {2, 0}, {1, 0}, {0.1, 0}},   // doubling back
      {{0, 0}, {1, 0}, {1, 1}, {0.225 * std::sqrt(0.5), 0.225 * std::sqrt(0.5)}},  // a right angle
      {{3, 4}, {1, 1}, {3, 4}, {0, 0}},     // C − A has no direction: zero, as at the ends
  };
  for (const Case& c : cases) {
    const Point t = cubic_bezier_bounds(c.a, c.b, c.c);
    EXPECT_NEAR(t.x, c.tangent.x, 1e-12);
    EXPECT_NEAR(t.y, c.tangent.y, 1e-12);
  }
  // Returning to the point before last paints on with finite matrices.
  BrushStroke s = paint(Preset());
  DabLog log(s);
  for (const Point p : {Point{20, 20}, Point{40, 20}, Point{20, 20}, Point{30, 35}}) {
    if (p == Point{20, 20} && log.dabs.empty()) s.move_to(p.x, p.y, 1);
    else s.line_to(p.x, p.y, 1);
  }
  s.finish();
  EXPECT_GT(log.dabs.size(), 10u);
  for (const DabRecord& d : log.dabs) EXPECT_TRUE(std::isfinite(d.matrix.a + d.matrix.d + d.matrix.tx + d.matrix.ty));
}

TEST(BrushStrokeDynamics, FirstDrawsAndTheirOrder) {
  // Tip dynamics draw the size jitter first: 50 % of the first draw.
  BrushStroke s = paint(Preset().tip_dynamics(50, 0, 0));
  DabLog log(s);
  s.move_to(30, 20, 1);
  EXPECT_DOUBLE_EQ(log.dabs[0].diameter, 15 * (1 - 0.5709932786818313 * 0.5));
  EXPECT_EQ(s.rand_seed(), 3u);  // size, roundness, angle
  BrushStroke all = paint(Preset().tip_dynamics(10, 10, 10).scatter(3, 50, 40).color_dynamics(50, 10, 10, 10));
  all.move_to(30, 20, 1);
  EXPECT_EQ(all.rand_seed(), 8u);  // and the scatter offset, and four for the colour
}

TEST(BrushStrokeDynamics, ScatterCountsAndDisplacement) {
  BrushStroke counted = paint(Preset().scatter(4, 98, 0));
  DabLog log(counted);
  counted.move_to(0, 20, 1);
  counted.line_to(400, 20, 1);
  counted.finish();
  std::map<double, int> per_step;
  for (std::size_t i = 1; i < log.dabs.size(); ++i) ++per_step[log.dabs[i].point.x];
  std::set<int> counts;
  int placed = 0;
  for (const auto& [x, n] : per_step) counts.insert(n), placed += n;
  EXPECT_LE(*counts.rbegin(), 8);
  EXPECT_GT(counts.size(), 4u);
  // Steps of no dab still advance the spacing: 105 steps of 3.75 px in 400 px.
  EXPECT_LT(per_step.size(), 106u);
  EXPECT_GT(placed, 300);

  BrushStroke scattered = paint(Preset().scatter(1, 0, 100));
  DabLog spread(scattered);
  scattered.move_to(0, 20, 1);
  scattered.line_to(300, 20, 1);
  scattered.finish();
  double widest = 0;
  const Rect raster = scattered.shape_rect();
  for (const DabRecord& d : spread.dabs) {
    const Point centre = d.matrix.apply({raster.width / 2.0, raster.height / 2.0});
    EXPECT_NEAR(centre.x, d.point.x, 1e-9);
    EXPECT_LE(std::fabs(centre.y - 20), 15 + 1e-9);
    widest = std::max(widest, std::fabs(centre.y - 20));
  }
  EXPECT_GT(widest, 10);
}

TEST(BrushStrokeDynamics, TheSameInputRepeatsTheDabsAndThePinnedDithering) {
  const Preset preset = Preset().diameter(12).hardness(30).tip_dynamics(40, 30, 50).scatter(2, 50, 80);
  const auto run = [&](std::vector<DabRecord>& dabs) {
    BrushStroke s = paint(preset, test::paint_settings(0.7));
    DabLog log(s);
    s.move_to(5, 5, 0.3);
    s.line_to(60, 30, 0.9);
    s.line_to(100, 10, 1.4);
    s.finish();
    dabs = log.dabs;
    const auto b = s.buffer();
    return Bytes(b.begin(), b.end());
  };
  pixels::pin_dither_seed(99);
  std::vector<DabRecord> a, b;
  const Bytes first = run(a), second = run(b);
  pixels::pin_dither_seed(std::nullopt);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].matrix, b[i].matrix);
  EXPECT_EQ(first, second);
}

// A 40 × 20 buffer, black left of x = 20 and white from it, both opaque.
Bytes edge_buffer() {
  Bytes b(40 * 20 * 4);
  for (std::size_t i = 0; i < 40 * 20; ++i) {
    const std::uint8_t v = i % 40 < 20 ? 0 : 255;
    b[i * 4] = b[i * 4 + 1] = b[i * 4 + 2] = v;
    b[i * 4 + 3] = 255;
  }
  return b;
}

TEST(BrushStrokeModes, SmearCarriesAnEdgeAlongThePath) {
  for (const double strength : {1.0, 0.0}) {
    BrushStroke s(Preset().diameter(5).text(), {}, test::mode_settings(BrushMode::Smear, strength), 0, 0,
                  {0, 0, 40, 20}, edge_buffer());
    s.move_to(12, 10, 1);
    s.line_to(34, 10, 1);
    s.finish();
    const auto px = s.buffer();
    if (strength == 0) {
      EXPECT_TRUE(std::equal(px.begin(), px.end(), edge_buffer().begin()));
    } else {
      for (const int x : {22, 26, 30}) EXPECT_LT(px[(10 * 40 + x) * 4], 40) << x;
      EXPECT_EQ(px[(1 * 40 + 30) * 4], 255);  // away from the path nothing moves
    }
  }
}

TEST(BrushStrokeModes, ReworkModesLeaveAFlatAreaUnchanged) {
  Bytes flat(48 * 32 * 4);
  for (std::size_t i = 0; i < flat.size(); i += 4) flat[i] = 90, flat[i + 1] = 140, flat[i + 2] = 200, flat[i + 3] = 255;
  for (const BrushMode mode : {BrushMode::Blur, BrushMode::Sharpen, BrushMode::Smudge}) {
    BrushStroke s(Preset().diameter(9).hardness(50).text(), {}, test::mode_settings(mode, 0.9), 0, 0, {0, 0, 48, 32}, flat);
    s.move_to(4, 4, 1);
    s.line_to(44, 28, 1);
    s.finish();
    const auto px = s.buffer();
    EXPECT_TRUE(std::equal(px.begin(), px.end(), flat.begin())) << static_cast<int>(mode);
  }
  // …and do change an edge.
  BrushStroke blur(Preset().diameter(9).text(), {}, test::mode_settings(BrushMode::Blur), 0, 0, {0, 0, 40, 20}, edge_buffer());
  blur.move_to(20, 10, 1);
  const auto px = blur.buffer();
  EXPECT_GT(px[(10 * 40 + 19) * 4], 0);
  EXPECT_LT(px[(10 * 40 + 20) * 4], 255);
}

// A 64 × 24 opaque grey edge: 60 left of x = 24, 200 from it. Mid greys, so
// that an overshoot on either side is not lost to clamping.
constexpr std::int32_t kEdgeW = 64, kEdgeH = 24, kEdgeX = 24;
constexpr int kDark = 60, kLight = 200;
Bytes grey_edge() {
  Bytes b(std::size_t(kEdgeW) * kEdgeH * 4);
  for (std::size_t i = 0; i < b.size() / 4; ++i) {
    b[i * 4] = b[i * 4 + 1] = b[i * 4 + 2] = i % kEdgeW < kEdgeX ? kDark : kLight;
    b[i * 4 + 3] = 255;
  }
  return b;
}

TEST(BrushStrokeModes, EachModeReworksAnEdgeAsItsProcessingDefines) {
  // Columns 19 to 28 of the middle row, under the opaque centre of a hard
  // 19 px dab. The dark column 23 and the light column 24 meet at the edge.
  struct Case {
    const char* what;
    BrushMode mode;
    Point from, to;  // one dab where they are equal
    std::int32_t first;
    std::vector<int> row;  // -1: not checked
    int tolerance;
  };
  const Case cases[] = {
      // A 3-pixel box across the edge: (60 + 60 + 200) / 3 and (60 + 200 + 200) / 3,
      // rounded; the rows above and below are the same, so the vertical pass
      // changes nothing. The step of 140 drops to 46.
      {"blur", BrushMode::Blur, {24, 12}, {24, 12}, 19, {60, 60, 60, 60, 107, 153, 200, 200, 200, 200}, 0},
      // (25 × 60 − 5 × 60 − 3 × 200) / 17 = 35.3 and (25 × 200 − 5 × 200 − 3 × 60) / 17
      // = 224.7: under- and overshoot on the pixels next to the edge only.
      {"sharpen", BrushMode::Sharpen, {24, 12}, {24, 12}, 19, {60, 60, 60, 60, 35, 225, 200, 200, 200, 200}, 0},
      // v + 0.15 (v − g), g the edge under a Gaussian of sigma 5, truncated: a
      // gentler overshoot that reaches several pixels out. The engine's three
      // box passes approximate the Gaussian, hence the tolerance.
      {"unsharp", BrushMode::Smudge, {24, 12}, {24, 12}, 19, {56, 54, 53, 51, 50, 209, 208, 206, 205, 203}, 2},
      // Dabs one pixel apart, each moving what lies under it one pixel on: the
      // dark side travels with the dab's front, 9.5 px past the path's end at
      // x = 30; only the anti-aliased front itself is not checked.
      {"smear", BrushMode::Smear, {14, 12}, {30, 12}, 19,
       {60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, -1, -1, -1, -1, 200, 200, 200}, 0},
  };
  const Bytes before = grey_edge();
  const auto grey = [](std::span<const std::uint8_t> px, std::int32_t x, std::int32_t y) {
    return int(px[(std::size_t(y) * kEdgeW + x) * 4]);
  };
  pixels::pin_dither_seed(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BrushStroke s(Preset().diameter(19).name(c.what).text(), {}, test::mode_settings(c.mode), 0, 0,
                  {0, 0, kEdgeW, kEdgeH}, grey_edge());
    s.move_to(c.from.x, c.from.y, 1);
    if (c.to != c.from) s.line_to(c.to.x, c.to.y, 1);
    s.finish();
    const auto px = s.buffer();
    for (std::size_t i = 0; i < c.row.size(); ++i) {
      const auto x = c.first + static_cast<std::int32_t>(i);
      if (c.row[i] >= 0) EXPECT_NEAR(grey(px, x, 12), c.row[i], c.tolerance) << "x = " << x;
    }
    for (std::int32_t x = 0; x < kEdgeW; ++x) {
      // Colour channels move together, alpha stays opaque, rows the dab does
      // not reach stay as they were.
      const std::uint8_t* p = &px[(12 * kEdgeW + x) * 4];
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2] && p[3] == 255) << "x = " << x;
      for (const std::int32_t y : {0, kEdgeH - 1}) EXPECT_EQ(grey(px, x, y), grey(before, x, y)) << x << "," << y;
    }
  }
  pixels::pin_dither_seed(std::nullopt);
}

TEST(BrushStrokeBounds, HookAndSegmentBounds) {
  BrushStroke s = paint(Preset());
  std::vector<Rect> seen;
  s.on_segment_bounds = [&](const Rect& r) { seen.push_back(r); };
  s.move_to(10, 10, 1);
  ASSERT_EQ(seen.size(), 1u);  // the start dab's stamp
  const Rect start = s.segment_bounds();
  EXPECT_EQ(start, seen[0].intersect(kRect));
  s.line_to(20.4, 10, 1);
  ASSERT_EQ(seen.size(), 2u);
  // Both end points rounded and grown by ceil(15) + 1, then united.
  EXPECT_EQ(seen[1], (Rect{-6, -6, 42, 32}));
  EXPECT_EQ(s.segment_bounds(), start);  // a second point paints nothing yet
  s.line_to(40, 30, 1);
  Rect dabs;
  for (std::size_t i = 3; i < seen.size(); ++i) dabs = dabs.unite(seen[i]);
  EXPECT_EQ(s.segment_bounds(), dabs.intersect(kRect));
  EXPECT_EQ(s.dirty_bounds(), start.unite(dabs).intersect(kRect));
  // A throwing hook abandons the call with its message.
  s.on_segment_bounds = [](const Rect&) { throw Error("stop"); };
  EXPECT_EQ(error_of([&] { s.line_to(60, 30, 1); }), "stop");
}

TEST(BrushStrokeBuffer, StrokesWithoutABufferShareOne) {
  BrushStroke a = paint(Preset(), test::paint_settings(), {0, 0, 64, 64});
  a.move_to(30, 30, 1);
  const std::uint8_t* shared = a.buffer().data();
  EXPECT_EQ(test::alpha_at(a, 30, 30), 255);
  BrushStroke b = paint(Preset(), test::paint_settings(), {5, 5, 32, 128});
  EXPECT_EQ(b.buffer().data(), shared);  // the same area: the same buffer, cleared
  EXPECT_EQ(test::alpha_at(a, 30, 30), 0);
  BrushStroke c = paint(Preset(), test::paint_settings(), {0, 0, 10, 10});
  EXPECT_NE(c.buffer().data(), shared);
  EXPECT_EQ(b.buffer().data(), shared);  // earlier strokes keep theirs
  EXPECT_EQ(shared_scratch_buffer()->data(), c.buffer().data());
  // A first dab that covers the whole buffer at full opacity replaces it.
  BrushStroke d(Preset().diameter(150).text(), {}, test::paint_settings(), 0, 0, {0, 0, 150, 150});
  d.move_to(75, 75, 1);
  EXPECT_NE(d.buffer().data(), shared_scratch_buffer()->data());
}

TEST(BrushStrokeInput, HostileInputStaysBounded) {
  struct Case {
    const char* what;
    Preset preset;
    std::vector<Point> path;
    std::size_t max_dabs;
  };
  const Case cases[] = {
      {"a far point", Preset(), {{20, 20}, {1e12, 20}, {-1e300, 1e300}}, 2000},
      {"points that are not numbers", Preset(), {{20, 20}, {NAN, 3}, {INFINITY, 0}, {60, 20}}, 40},
      {"a diameter of 0", Preset().diameter(0), {{0, 20}, {100, 20}}, 1100},
      {"a tiny tip on a long path", Preset().diameter(0.001), {{0, 20}, {1000, 20}}, 10100},
      {"a spacing of 0", Preset().spacing(0), {{0, 20}, {100, 20}}, 700},
      {"an enormous diameter", Preset().diameter(1e9), {{0, 20}, {6000, 20}}, 12},
      {"an enormous count", Preset().scatter(1e9, 1e9, 1e9), {{0, 20}, {100, 20}}, 27 * 40 + 1},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    BrushStroke s = paint(c.preset);
    DabLog log(s);
    s.move_to(c.path[0].x, c.path[0].y, 5);
    for (std::size_t i = 1; i < c.path.size(); ++i) s.line_to(c.path[i].x, c.path[i].y, 5);
    s.finish();
    EXPECT_LE(log.dabs.size(), c.max_dabs) << c.what;
    for (const DabRecord& d : log.dabs) {
      EXPECT_LE(d.diameter, kMaxDiameter) << c.what;
      EXPECT_TRUE(std::isfinite(d.matrix.a + d.matrix.b + d.matrix.c + d.matrix.d + d.matrix.tx + d.matrix.ty) ||
                  c.preset.json()["Brsh"]["v"]["diameter"]["v"]["val"] == 0)
          << c.what;
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20) << c.what;
  }
  EXPECT_EQ(error_of([] { BrushStroke(Preset().text(), {}, {}, 0, 0, {0, 0, 100000, 100000}); }),
            "BrushStroke: the buffer rectangle is too large");
  EXPECT_EQ(error_of([] { BrushStroke(Preset().text(), {}, {}, 0, 0, {0, 0, 4, 4}, Bytes(10)); }),
            "BrushStroke: the scratch buffer does not match the rectangle");
  EXPECT_EQ(error_of([] { BrushStroke("{\"Brsh\": 3", {}, {}, 0, 0, {0, 0, 4, 4}); }), "BrushStroke: the preset is not JSON");
  // lineTo and finish before moveTo do nothing.
  BrushStroke idle = paint(Preset());
  DabLog none(idle);
  idle.line_to(10, 10, 1);
  idle.finish();
  EXPECT_TRUE(none.dabs.empty());
}

TEST(BrushStamp, OneDabAtItsScaleCentredInASquare) {
  const BrushStampImage own = create_brush_stamp(Preset().text(), {}, 0);
  EXPECT_EQ(own.diameter, 15);
  EXPECT_EQ(own.rect, (Rect{0, 0, 19, 19}));
  const std::uint8_t* centre = &own.rgba[(9 * 19 + 9) * 4];
  EXPECT_EQ(std::vector<int>(centre, centre + 4), (std::vector<int>{255, 0, 32, 255}));
  EXPECT_EQ(own.rgba[3], 0);
  const BrushStampImage soft = create_brush_stamp(Preset().diameter(40).hardness(0).text(), {}, 0.5);
  EXPECT_EQ(soft.diameter, 20);
  EXPECT_EQ(soft.rect.width, 35);  // round(20 × 1.55) + 4
  const BrushStampImage capped = create_brush_stamp(Preset().diameter(2000).text(), {}, 2);
  EXPECT_EQ(capped.diameter, 3000);
  EXPECT_EQ(capped.rect.width, 3000);
}

TEST(BrushCursor, CrosshairForTinyBrushesOrWhenForced) {
  struct Case {
    double diameter;
    bool forced, crosshair;
  };
  const Case cases[] = {{2, false, true}, {30, false, false}, {30, true, true}, {10, true, false}};
  for (const Case& c : cases) {
    const CursorGlyph g = create_cursor_glyph(Preset().diameter(c.diameter).text(), {}, 1, c.forced);
    const std::int32_t w = g.bounds.width, m = w / 2;
    const auto black = [&](std::int32_t x, std::int32_t y) {
      const std::uint8_t* p = &g.rgba[(std::size_t(y) * w + x) * 4];
      return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
    };
    EXPECT_EQ(g.hotspot, (Point{w / 2.0, w / 2.0}));
    EXPECT_EQ(black(m + 4, m) && black(m - 6, m) && black(m, m + 3) && black(m, m - 5), c.crosshair) << c.diameter;
    EXPECT_FALSE(black(m + 2, m) || black(m, m - 2)) << c.diameter;  // the gap round the centre
    if (c.diameter < 10) continue;
    // The outline runs round the dab's edge, a soft halo just outside it.
    std::int32_t outline = w - 1;
    while (outline > m && !black(outline, m)) --outline;
    EXPECT_NEAR(outline, m + c.diameter / 2, 1.5) << c.diameter;
    EXPECT_GT(g.rgba[(std::size_t(m) * w + outline + 1) * 4 + 3], 0) << c.diameter;
    EXPECT_EQ(g.rgba[(std::size_t(m) * w + outline + 1) * 4], 255) << c.diameter;
  }
}

}  // namespace
}  // namespace qv::brush
