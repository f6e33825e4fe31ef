#include "core/geom_json.hpp"

#include <cmath>
#include <string>

#include "core/error.hpp"

namespace qv {
namespace {

double field(const Json& j, const char* name, const char* what) {
  if (!j.is_object() || !j.contains(name) || !j[name].is_number())
    throw Error(std::string(what) + ": missing " + name);
  return j[name].get<double>();
}

std::int32_t int_field(const Json& j, const char* name) {
  const double v = std::floor(field(j, name, "rect"));
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) throw Error("rect: " + std::string(name) + " out of range");
  return static_cast<std::int32_t>(v);
}

}  // namespace

Json to_json(const Rect& r) {
  return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

Json to_json(const Point& p) { return {{"x", p.x}, {"y", p.y}}; }

Json to_json(const Matrix2D& m) {
  return {{"a", m.a}, {"b", m.b}, {"c", m.c}, {"d", m.d}, {"tx", m.tx}, {"ty", m.ty}};
}

Rect rect_from_json(const Json& j) {
  return {int_field(j, "x"), int_field(j, "y"), int_field(j, "width"), int_field(j, "height")};
}

Point point_from_json(const Json& j) { return {field(j, "x", "point"), field(j, "y", "point")}; }

Matrix2D matrix_from_json(const Json& j) {
  return {field(j, "a", "matrix"), field(j, "b", "matrix"), field(j, "c", "matrix"),
          field(j, "d", "matrix"), field(j, "tx", "matrix"), field(j, "ty", "matrix")};
}

}  // namespace qv
