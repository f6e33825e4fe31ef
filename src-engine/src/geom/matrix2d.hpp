#pragma once
#include <cmath>

#include "geom/point.hpp"

namespace qv {

// x' = a x + c y + tx, y' = b x + d y + ty. The builders apply their step after
// the current transform, as the page's Matrix2D does.
struct Matrix2D {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  bool operator==(const Matrix2D&) const = default;

  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  double determinant() const { return a * d - b * c; }
  double scale_factor() const { return std::sqrt(std::fabs(determinant())); }

  Matrix2D& translate(double dx, double dy) {
    tx += dx;
    ty += dy;
    return *this;
  }
  Matrix2D& scale(double sx, double sy) {
    a *= sx; c *= sx; tx *= sx;
    b *= sy; d *= sy; ty *= sy;
    return *this;
  }
  // Counter-clockwise on a y-down screen.
  Matrix2D& rotate(double theta) {
    const double cs = std::cos(theta), sn = std::sin(theta);
    const Matrix2D m = *this;
    a = m.a * cs + m.b * sn;   b = -m.a * sn + m.b * cs;
    c = m.c * cs + m.d * sn;   d = -m.c * sn + m.d * cs;
    tx = m.tx * cs + m.ty * sn; ty = -m.tx * sn + m.ty * cs;
    return *this;
  }
  // The transform that applies `first`, then this one.
  Matrix2D after(const Matrix2D& first) const {
    return {a * first.a + c * first.b, b * first.a + d * first.b,
            a * first.c + c * first.d, b * first.c + d * first.d,
            a * first.tx + c * first.ty + tx, b * first.tx + d * first.ty + ty};
  }
  // Undefined for a singular matrix; callers check the determinant first.
  Matrix2D inverse() const {
    const double det = determinant();
    return {d / det, -b / det, -c / det, a / det,
            (c * ty - d * tx) / det, (b * tx - a * ty) / det};
  }
};

}  // namespace qv
