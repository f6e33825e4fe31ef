// The peer: libmypaint painting the benchmark's stroke with soft round brushes
// of the same diameters and spacing into its fixed tiled surface of the same
// size, natively; prints one JSON line per brush like our own benchmark.
// Benchmark-only: neither the engine nor the host links libmypaint.
//
// Its brush is made to paint what ours paints: given our soft brush's
// coverage and peak on the metric stroke (QV_PEER_MATCH="coverage,peak", at
// kMatchDiameter), it searches its hardness and opacity until its own agree,
// and paints every stroke with those; it prints what it found and its own
// metrics at each size. Its surface may process tiles on several threads;
// the benchmark script runs it with OMP_NUM_THREADS=1, as our engine paints on one.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
#include <libmypaint/mypaint-brush.h>
#include <libmypaint/mypaint-fixed-tiled-surface.h>
}

#include "bench_path.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMatchDiameter = 100;

struct Params {
  double hardness = 0.01, opaque = 1;
};

MyPaintSurfaceDrawDabFunction real_draw_dab = nullptr;
std::size_t dabs = 0;
double area = 0;
Clock::time_point first_dab_at;

int counting_draw_dab(MyPaintSurface* s, float x, float y, float radius, float r, float g, float b, float opaque,
                      float hardness, float eraser, float aspect, float angle, float lock_alpha, float colorize) {
  const int drawn = real_draw_dab(s, x, y, radius, r, g, b, opaque, hardness, eraser, aspect, angle, lock_alpha, colorize);
  if (dabs++ == 0) first_dab_at = Clock::now();
  area += 4.0 * radius * radius;
  return drawn;
}

MyPaintBrush* make_brush(double diameter, const Params& p) {
  MyPaintBrush* brush = mypaint_brush_new();
  mypaint_brush_from_defaults(brush);
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, std::log(float(diameter / 2)));
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_HARDNESS, float(p.hardness));
  mypaint_brush_set_base_value(brush, MYPAINT_BRUSH_SETTING_OPAQUE, float(p.opaque));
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
  return brush;
}

// Paints the path with a new brush; answers the time from the brush's making.
double paint(MyPaintSurface* surface, double diameter, const Params& p, const std::vector<qv::bench::PathPoint>& path) {
  const auto start = Clock::now();
  MyPaintBrush* brush = make_brush(diameter, p);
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

// A fixed tiled surface, transparent (it starts with every byte 0xFF).
struct Surface {
  MyPaintFixedTiledSurface* fixed;
  MyPaintSurface* surface;
  Surface(int width, int height)
      : fixed(mypaint_fixed_tiled_surface_new(width, height)), surface(mypaint_fixed_tiled_surface_interface(fixed)) {
    auto* tiled = reinterpret_cast<MyPaintTiledSurface*>(surface);
    const int tile = MYPAINT_TILE_SIZE;
    for (int ty = 0; ty < (height + tile - 1) / tile; ++ty) {
      for (int tx = 0; tx < (width + tile - 1) / tile; ++tx) {
        MyPaintTileRequest request;
        mypaint_tile_request_init(&request, 0, tx, ty, FALSE);
        mypaint_tiled_surface_tile_request_start(tiled, &request);
        std::fill(request.buffer, request.buffer + tile * tile * 4, 0);
        mypaint_tiled_surface_tile_request_end(tiled, &request);
      }
    }
    real_draw_dab = surface->draw_dab;
    surface->draw_dab = counting_draw_dab;
    dabs = 0, area = 0;
  }
  ~Surface() { mypaint_surface_unref(surface); }
};

// The brush's coverage and peak on the metric stroke, read back from the
// surface's tiles (premultiplied 15-bit RGBA).
qv::bench::Metrics stroke_metrics(double diameter, const Params& p) {
  const qv::bench::MetricStroke m = qv::bench::metric_stroke(diameter);
  Surface s(m.width, m.height);
  paint(s.surface, diameter, p, m.path);
  auto* tiled = reinterpret_cast<MyPaintTiledSurface*>(s.surface);
  const int tile = MYPAINT_TILE_SIZE, columns = (m.width + tile - 1) / tile, rows = (m.height + tile - 1) / tile;
  std::vector<float> alpha(std::size_t(m.width) * m.height);
  for (int ty = 0; ty < rows; ++ty) {
    for (int tx = 0; tx < columns; ++tx) {
      MyPaintTileRequest request;
      mypaint_tile_request_init(&request, 0, tx, ty, TRUE);
      mypaint_tiled_surface_tile_request_start(tiled, &request);
      for (int y = 0; y < tile && ty * tile + y < m.height; ++y)
        for (int x = 0; x < tile && tx * tile + x < m.width; ++x)
          alpha[std::size_t(ty * tile + y) * m.width + tx * tile + x] = request.buffer[(y * tile + x) * 4 + 3] / 32768.0f;
      mypaint_tiled_surface_tile_request_end(tiled, &request);
    }
  }
  return qv::bench::measure(m, diameter, [&](int x, int y) { return double(alpha[std::size_t(y) * m.width + x]); });
}

// The hardness whose coverage is ours (more hardness, more coverage), then the
// opacity whose peak is ours (more opacity, a higher peak), twice over, each
// by bisection.
Params match(double coverage, double peak) {
  Params p;
  for (int round = 0; round < 2; ++round) {
    double lo = 0.01, hi = 1;
    for (int i = 0; i < 14; ++i) {
      p.hardness = (lo + hi) / 2;
      (stroke_metrics(kMatchDiameter, p).coverage < coverage ? lo : hi) = p.hardness;
    }
    p.hardness = (lo + hi) / 2;
    lo = 0.01, hi = 1;
    for (int i = 0; i < 14; ++i) {
      p.opaque = (lo + hi) / 2;
      (stroke_metrics(kMatchDiameter, p).peak < peak ? lo : hi) = p.opaque;
    }
    p.opaque = (lo + hi) / 2;
  }
  return p;
}

}  // namespace

int main() {
  Params params;
  if (const char* target = std::getenv("QV_PEER_MATCH")) {
    double coverage = 0, peak = 0;
    if (std::sscanf(target, "%lf,%lf", &coverage, &peak) == 2) params = match(coverage, peak);
  }
  std::printf("{\"matched\": {\"diameter\": %g, \"hardness\": %.4f, \"opaque\": %.4f}}\n", kMatchDiameter, params.hardness,
              params.opaque);

  const std::vector<qv::bench::PathPoint> path = qv::bench::zigzag_path();
  for (const double diameter : qv::bench::kDiameters) {
    double best = 1e300;
    std::size_t counted = 0;
    double counted_area = 0;
    for (int run = 0; run < (diameter < 100 ? 8 : 4) + 1; ++run) {
      Surface s(qv::bench::kCanvas, qv::bench::kCanvas);
      const double ns = paint(s.surface, diameter, params, path);
      if (run > 0) best = std::min(best, ns);  // the first run warms up
      counted = dabs, counted_area = area;
    }
    const qv::bench::Metrics metrics = stroke_metrics(diameter, params);
    std::printf("{\"diameter\": %g, \"dabs\": %zu, \"area\": %.0f, \"ns\": %.0f, \"coverage\": %.4f, \"peak\": %.4f}\n", diameter,
                counted, counted_area, best, metrics.coverage, metrics.peak);
  }

  // The largest soft brush on its own path; and the time from a new brush to
  // the end of its first dab, pressed at the canvas's centre (libmypaint
  // paints its first dab once the pointer has moved: positions 20 px apart).
  const double large = qv::bench::kLargeDiameter;
  double best = 1e300, first = 1e300;
  std::size_t counted = 0;
  double counted_area = 0;
  for (int run = 0; run < 3; ++run) {
    Surface s(qv::bench::kCanvas, qv::bench::kCanvas);
    const double ns = paint(s.surface, large, params, qv::bench::large_path());
    if (run > 0) best = std::min(best, ns);
    counted = dabs, counted_area = area;
    Surface t(qv::bench::kCanvas, qv::bench::kCanvas);
    const double c = qv::bench::kCanvas / 2.0;
    const auto start = Clock::now();
    std::vector<qv::bench::PathPoint> press;
    for (int i = 0; i < 40; ++i) press.push_back({c + 20.0 * i, c});
    paint(t.surface, large, params, press);
    if (dabs > 0) first = std::min(first, std::chrono::duration<double, std::nano>(first_dab_at - start).count());
  }
  std::printf("{\"diameter\": %g, \"dabs\": %zu, \"area\": %.0f, \"ns\": %.0f, \"firstDabNs\": %.0f}\n", large, counted,
              counted_area, best, first);
  return 0;
}
