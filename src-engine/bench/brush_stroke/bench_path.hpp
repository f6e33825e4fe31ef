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
