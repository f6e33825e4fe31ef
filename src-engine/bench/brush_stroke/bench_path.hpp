#pragma once
// The benchmark's stroke, shared by our engine's run and the peer's: pointer
// positions 20 px apart in eight rows across a 4096 × 4096 buffer, joined end
// to end, and the soft round brushes it paints with.
#include <vector>

namespace qv::bench {

struct PathPoint {
  double x, y;
};

constexpr int kCanvas = 4096;
constexpr double kDiameters[] = {30, 100, 300};
constexpr double kSpacingPercent = 25;

// The largest brush, soft, timed on a shorter path of its own: four passes
// along the middle of the canvas, pointer positions 20 px apart.
constexpr double kLargeDiameter = 3000;
inline std::vector<PathPoint> large_path() {
  std::vector<PathPoint> points;
  for (int pass = 0; pass < 4; ++pass)
    for (int i = 0; i <= 195; ++i) points.push_back({pass % 2 ? 4000.0 - 20 * i : 100.0 + 20 * i, kCanvas / 2.0});
  return points;
}

// How much a brush paints, measured on a straight stroke of ten diameters
// across a canvas of 14 × 4 diameters: its coverage, the alpha summed over the
// canvas per pixel of stroke length (the width of a fully covered band that
// holds as much), in diameters; and its peak, the mean alpha along the
// stroke's centre line over the middle half of its length. Alphas are 0 to 1.
struct Metrics {
  double coverage = 0, peak = 0;
};
struct MetricStroke {
  int width, height;
  double y, x0, x1;
  std::vector<PathPoint> path;
};
inline MetricStroke metric_stroke(double diameter) {
  MetricStroke m{static_cast<int>(14 * diameter), static_cast<int>(4 * diameter), 2 * diameter, 2 * diameter,
                 12 * diameter, {}};
  for (double x = m.x0; x < m.x1; x += 20) m.path.push_back({x, m.y});
  m.path.push_back({m.x1, m.y});
  return m;
}
// The metrics from the alpha of every pixel, alpha(x, y) in 0 to 1.
template <typename Alpha>
Metrics measure(const MetricStroke& m, double diameter, Alpha alpha) {
  Metrics out;
  double total = 0;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) total += alpha(x, y);
  out.coverage = total / (m.x1 - m.x0) / diameter;
  const int row = static_cast<int>(m.y), from = static_cast<int>(m.x0 + (m.x1 - m.x0) / 4), to = static_cast<int>(m.x1 - (m.x1 - m.x0) / 4);
  for (int x = from; x < to; ++x) out.peak += alpha(x, row);
  out.peak /= to - from;
  return out;
}

inline std::vector<PathPoint> zigzag_path() {
  std::vector<PathPoint> points;
  for (int row = 0; row < 8; ++row) {
    const double y = 256 + 512 * row;
    for (int i = 0; i <= 195; ++i) points.push_back({row % 2 ? 4000.0 - 20 * i : 100.0 + 20 * i, y});
    const double end = points.back().x;
    if (row < 7)
      for (int j = 1; j < 26; ++j) points.push_back({end, y + 20.0 * j});
  }
  return points;
}

}  // namespace qv::bench
