#pragma once
#include <span>
#include <vector>

#include "core/json.hpp"
#include "geom/matrix2d.hpp"

namespace qv::path {

// Knot records are path records of type 1, 2, 4 or 5, each with the points
// cp1, anchor and anchorOut (see psd/path_record_codec.hpp).
bool is_knot_record(const Json& record);

// The flat x, y list of every knot's three points, in record order.
std::vector<double> flatten_path_knot_coords(const Json& records);
// The records with every knot point mapped through the matrix.
Json transform_path_record_coords(const Json& records, const Matrix2D& matrix);
// The box spanning the pairs: {x: min x, y: min y, width, height}; with no pairs
// the width and height are negative (infinite).
Json bounds_from_coord_pairs(std::span<const double> coords);

}  // namespace qv::path
