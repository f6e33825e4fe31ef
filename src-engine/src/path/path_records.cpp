#include "path/path_records.hpp"

#include <algorithm>
#include <cmath>

#include "core/geom_json.hpp"

namespace qv::path {
namespace {

constexpr const char* kPoints[] = {"cp1", "anchor", "anchorOut"};

}  // namespace

bool is_knot_record(const Json& record) {
  if (!record.is_object() || !record.contains("type") || !record["type"].is_number()) return false;
  const double t = record["type"].get<double>();
  return t == 1 || t == 2 || t == 4 || t == 5;
}

std::vector<double> flatten_path_knot_coords(const Json& records) {
  std::vector<double> coords;
  if (!records.is_array()) return coords;
  for (const Json& record : records) {
    if (!is_knot_record(record)) continue;
    for (const char* key : kPoints) {
      const Point p = point_from_json(field_of(record, key, "path"));
      coords.push_back(p.x);
      coords.push_back(p.y);
    }
  }
  return coords;
}

Json transform_path_record_coords(const Json& records, const Matrix2D& matrix) {
  Json out = records;
  if (!out.is_array()) return out;
  for (Json& record : out) {
    if (!is_knot_record(record)) continue;
    for (const char* key : kPoints) {
      const Point p = matrix.apply(point_from_json(field_of(record, key, "path")));
      record[key]["x"] = p.x;
      record[key]["y"] = p.y;
    }
  }
  return out;
}

Json bounds_from_coord_pairs(std::span<const double> coords) {
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (std::size_t i = 0; i + 1 < coords.size(); i += 2) {
    min_x = std::min(min_x, coords[i]), max_x = std::max(max_x, coords[i]);
    min_y = std::min(min_y, coords[i + 1]), max_y = std::max(max_y, coords[i + 1]);
  }
  return {{"x", min_x}, {"y", min_y}, {"width", max_x - min_x}, {"height", max_y - min_y}};
}

}  // namespace qv::path
