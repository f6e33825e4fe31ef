// The peer: libmypaint painting the benchmark's stroke with soft round brushes
// of the same diameters and spacing into its fixed tiled surface of the same
// size, natively; prints one JSON line per brush like our own benchmark.
// Benchmark-only: neither the engine nor the host links libmypaint.
//
// libmypaint draws nothing at a hardness of exactly 0 (an infinitely small
// centre), so its soft dabs use 0.01, which costs the same per pixel as any
// soft dab. Its surface may process tiles on several threads; the benchmark
// script runs it with OMP_NUM_THREADS=1, as our engine paints on one.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libmypaint/mypaint-brush.h>
#include <libmypaint/mypaint-fixed-tiled-surface.h>
}

#include "bench_path.hpp"

namespace {

using Clock = std::chrono::steady_clock;

MyPaintSurfaceDrawDabFunction real_draw_dab = nullptr;
std::size_t dabs = 0;
double area = 0;

int counting_draw_dab(MyPaintSurface* s, float x, float y, float radius, float r, float g, float b, float opaque,
                      float hardness, float eraser, float aspect, float angle, float lock_alpha, float colorize) {
  ++dabs;
  area += 4.0 * radius * radius;
  return real_draw_dab(s, x, y, radius, r, g, b, opaque, hardness, eraser, aspect, angle, lock_alpha, colorize);
}

double paint(MyPaintSurface* surface, double diameter, const std::vector<qv::bench::PathPoint>& path) {
  MyPaintBrush* brush = mypaint_brush_new();
  mypaint_brush_from_defaults(brush);
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(float(diameter / 2)));
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_HARDNESS, 0.01f);
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_OPAQUE, 1);
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_OPAQUE_MULTIPLY, 1);
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_ANTI_ALIASING, 1);
  // Spacing 25 % of the diameter: a step of half the radius.
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_ACTUAL_RADIUS, float(100 / qv::bench::kSpacingPercent / 2));
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_BASIC_RADIUS, 0);
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_DABS_PER_SECOND, 0);
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_H, 0);
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_S, 0);
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_COLOR_V, 0);
  mypaint_brush_new_stroke(brush);
  const auto start = Clock::now();
  for (std::size_t i = 0; i < path.size(); ++i) {
    mypaint_surface_begin_atomic(surface);
    mypaint_brush_stroke_to(brush, surface, float(path[i].x), float(path[i].y), 1, 0, 0, i == 0 ? 0 : 0.01);
    MyPaintRectangle roi;
    mypaint_surface_end_atomic(surface, &roi);
  }
  const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  mypaint_brush_unref(brush);
  return ns;
}

}  // namespace

int main() {
  const std::vector<qv::bench::PathPoint> path = qv::bench::zigzag_path();
  for (const double diameter : qv::bench::kDiameters) {
    double best = 1e300;
    std::size_t counted = 0;
    double counted_area = 0;
    for (int run = 0; run < (diameter < 100 ? 8 : 4) + 1; ++run) {
      MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(qv::bench::kCanvas, qv::bench::kCanvas);
      MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
      real_draw_dab = surface->draw_dab;
      surface->draw_dab = counting_draw_dab;
      dabs = 0, area = 0;
      const double ns = paint(surface, diameter, path);
      if (run > 0) best = std::min(best, ns);  // the first run warms up
      counted = dabs, counted_area = area;
      mypaint_surface_unref(surface);
    }
    std::printf("{\"diameter\": %g, \"dabs\": %zu, \"area\": %.0f, \"ns\": %.0f}\n", diameter, counted, counted_area, best);
  }
  return 0;
}
