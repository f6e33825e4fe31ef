// Our stroke engine on the benchmark's stroke, built natively and with
// Emscripten from this one source; prints one JSON line per brush: dabs and dab
// area of the stroke, its best time, the time of everything but compositing
// (a stroke whose dabs all fall just outside its buffer), and of the path
// alone (the same stroke spaced so that it places no dab).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>

#include "bench_path.hpp"
#include "brush/brush_stroke.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using qv::bench::PathPoint;

std::string soft_round(double diameter, bool dynamics, double spacing = 25) {
  std::string preset =
      R"({"classID":"brushPreset","Nm":{"t":"TEXT","v":"Bench Soft Round"},"Brsh":{"t":"Objc","v":{"classID":"computedBrush",)"
      R"("diameter":{"t":"UntF","v":{"type":"#Pxl","val":)" +
      std::to_string(diameter) +
      R"(}},"Hrdn":{"t":"UntF","v":{"type":"#Prc","val":0}},"Angl":{"t":"UntF","v":{"type":"#Ang","val":0}},)"
      R"("Rndn":{"t":"UntF","v":{"type":"#Prc","val":100}},"Spcn":{"t":"UntF","v":{"type":"#Prc","val":)" +
      std::to_string(spacing) + R"(}}}},)";
  if (dynamics) {
    // Tip dynamics on with no jitter: every draw is made, every dab still shares its stamp.
    const std::string zero = R"({"t":"Objc","v":{"classID":"brVr","jitter":{"t":"UntF","v":{"type":"#Prc","val":0}}}})";
    preset += R"("useTipDynamics":{"t":"bool","v":true},"szVr":)" + zero + R"(,"angleDynamics":)" + zero +
              R"(,"roundnessDynamics":)" + zero + R"(,)";
  }
  return preset + R"("useScatter":{"t":"bool","v":false},"useColorDynamics":{"t":"bool","v":false}})";
}

struct Run {
  std::string preset;
  qv::brush::StrokeSettings settings;
  qv::Rect rect;
  std::vector<PathPoint> path;
};

// Paints the run's stroke; the engine is reached through a pointer the
// optimiser cannot see through, so that wasm engines tier it up as a whole.
void paint(qv::brush::BrushStroke& s, const std::vector<PathPoint>& path) {
  s.move_to(path[0].x, path[0].y, 1);
  for (std::size_t i = 1; i < path.size(); ++i) s.line_to(path[i].x, path[i].y, 1);
  s.finish();
}
void (*volatile paint_call)(qv::brush::BrushStroke&, const std::vector<PathPoint>&) = paint;

struct Timing {
  std::size_t dabs = 0;
  double area = 0, ns = 1e300;
};

Timing time_run(const Run& run, int repeats) {
  Timing t;
  {
    qv::brush::BrushStroke s(run.preset, {}, run.settings, 0, 0xFFFFFF, run.rect);
    s.on_dab = [&](const qv::brush::DabRecord& d) { ++t.dabs, t.area += static_cast<double>(d.rect.area()); };
    paint(s, run.path);
  }
  for (int i = 0; i < repeats; ++i) {
    qv::brush::BrushStroke s(run.preset, {}, run.settings, 0, 0xFFFFFF, run.rect);
    const auto start = Clock::now();
    paint_call(s, run.path);
    t.ns = std::min(t.ns, std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  return t;
}

// The brush's coverage and peak on the metric stroke.
qv::bench::Metrics stroke_metrics(double diameter) {
  const qv::bench::MetricStroke m = qv::bench::metric_stroke(diameter);
  qv::brush::BrushStroke s(soft_round(diameter, false), {}, qv::brush::StrokeSettings{}, 0, 0xFFFFFF, {0, 0, m.width, m.height});
  paint(s, m.path);
  const std::span<const std::uint8_t> pixels = s.buffer();
  return qv::bench::measure(m, diameter, [&](int x, int y) { return pixels[(std::size_t(y) * m.width + x) * 4 + 3] / 255.0; });
}

double ns_since(Clock::time_point start) { return std::chrono::duration<double, std::nano>(Clock::now() - start).count(); }

}  // namespace

int main() {
  const std::vector<PathPoint> path = qv::bench::zigzag_path();
  for (const double diameter : qv::bench::kDiameters) {
    qv::brush::StrokeSettings settings;
    const Run full{soft_round(diameter, false), settings, {0, 0, qv::bench::kCanvas, qv::bench::kCanvas}, path};
    const Timing painted = time_run(full, diameter < 100 ? 8 : 4);

    // The same brush with smoothing and tip dynamics on, back and forth along a
    // line 0.95 diameters above a thin buffer: its dabs are placed and their
    // stamps fetched, but none reaches the buffer.
    qv::brush::StrokeSettings smooth = settings;
    smooth.smoothing = 10;
    std::vector<PathPoint> band;
    for (int pass = 0; pass < 32; ++pass)
      for (int i = 0; i <= 200; ++i) band.push_back({pass % 2 ? 4000.0 - 20 * i : 20.0 * i, -0.95 * diameter});
    const Run outside{soft_round(diameter, true), smooth, {0, 0, qv::bench::kCanvas, 64}, band};
    const Timing overhead = time_run(outside, 12);
    // And with a spacing that places no dab after the first: the path alone.
    const Run path_only{soft_round(diameter, true, 1e7), smooth, {0, 0, qv::bench::kCanvas, 64}, band};
    const Timing walked = time_run(path_only, 12);

    const qv::bench::Metrics metrics = stroke_metrics(diameter);
    std::printf(
        "{\"diameter\": %g, \"dabs\": %zu, \"area\": %.0f, \"ns\": %.0f, \"overheadDabs\": %zu, \"overheadNs\": %.0f, "
        "\"points\": %zu, \"pathNs\": %.0f, \"coverage\": %.4f, \"peak\": %.4f}\n",
        diameter, painted.dabs, painted.area, painted.ns, overhead.dabs, overhead.ns, band.size(), walked.ns,
        metrics.coverage, metrics.peak);
  }

  // The largest soft brush: how long after a stroke is made its first dab is
  // painted, for the brush's first stroke (its tip drawn then) and a later
  // one; and its dabs on a path of its own.
  const double large = qv::bench::kLargeDiameter;
  const qv::Rect canvas{0, 0, qv::bench::kCanvas, qv::bench::kCanvas};
  const auto first_dab = [&] {
    const auto start = Clock::now();
    qv::brush::BrushStroke s(soft_round(large, false), {}, qv::brush::StrokeSettings{}, 0, 0xFFFFFF, canvas);
    s.move_to(qv::bench::kCanvas / 2.0, qv::bench::kCanvas / 2.0, 1);
    return ns_since(start);
  };
  const double cold = first_dab();
  double warm = 1e300;
  for (int i = 0; i < 3; ++i) warm = std::min(warm, first_dab());
  const Timing painted = time_run({soft_round(large, false), {}, canvas, qv::bench::large_path()}, 2);
  std::printf("{\"diameter\": %g, \"dabs\": %zu, \"area\": %.0f, \"ns\": %.0f, \"firstDabColdNs\": %.0f, \"firstDabNs\": %.0f}\n",
              large, painted.dabs, painted.area, painted.ns, cold, warm);
  return 0;
}
