#pragma once
#include <optional>
#include <vector>

#include "core/json.hpp"
#include "geom/matrix2d.hpp"
#include "geom/rect.hpp"

namespace qv::transform {

struct Raster {
  Bytes rgba;
  Rect rect;
};

// Resamples the first raster of `levels` through the affine matrix with
// premultiplied bilinear sampling. While the matrix's scale (√|ad − bc|) is
// under 0.3 it first steps down an alpha-weighted 2 × mip pyramid, appending
// levels to `levels` as it needs them (callers keep the list to reuse them).
// The result covers the pixel-aligned bounds of the transformed raster. No
// result for a degenerate matrix (the quad is not convex), an empty raster, or
// a result beyond 100000 pixels on a side or 900000000 in area.
std::optional<Raster> transform_pixels(std::vector<Raster>& levels, const Matrix2D& matrix);

constexpr std::int64_t kMaxSide = 100000;
constexpr std::int64_t kMaxArea = 900000000;

// The value-model form: raster [rgba, rect, level rgba, level rect, ...] →
// {result: {buffer, rect} or null, levels: [the levels added, same form]}.
Json transform_pixels_json(const Json& raster, const Matrix2D& matrix);

}  // namespace qv::transform
