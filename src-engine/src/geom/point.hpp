#pragma once
#include <cmath>

namespace qv {

struct Point {
  double x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

inline double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace qv
