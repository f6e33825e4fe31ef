#pragma once
#include "core/json.hpp"
#include "geom/matrix2d.hpp"
#include "geom/point.hpp"
#include "geom/rect.hpp"

namespace qv {

// Rect {x, y, width, height}, Point {x, y} and Matrix2D {a, b, c, d, tx, ty} in
// the value model. Readers throw qv::Error on a missing or non-numeric field;
// fractional rect fields are floored.
Json to_json(const Rect& r);
Json to_json(const Point& p);
Json to_json(const Matrix2D& m);
Rect rect_from_json(const Json& j);
Point point_from_json(const Json& j);
Matrix2D matrix_from_json(const Json& j);

}  // namespace qv
