#pragma once
#include <algorithm>
#include <cstdint>

namespace qv {

// A pixel rectangle; empty when width or height is not positive.
struct Rect {
  std::int32_t x = 0, y = 0, width = 0, height = 0;

  bool operator==(const Rect&) const = default;
  bool is_empty() const { return width <= 0 || height <= 0; }
  std::int64_t area() const { return std::int64_t{width} * height; }
  std::int64_t right() const { return std::int64_t{x} + width; }
  std::int64_t bottom() const { return std::int64_t{y} + height; }

  // The overlap, or (0, 0, 0, 0) when the two do not overlap.
  Rect intersect(const Rect& o) const {
    const std::int64_t l = std::max(x, o.x), t = std::max(y, o.y);
    const std::int64_t r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    if (r <= l || b <= t) return {};
    return {static_cast<std::int32_t>(l), static_cast<std::int32_t>(t),
            static_cast<std::int32_t>(r - l), static_cast<std::int32_t>(b - t)};
  }

  // The bounding rect; an empty operand is ignored.
  Rect unite(const Rect& o) const {
    if (o.is_empty()) return *this;
    if (is_empty()) return o;
    const std::int64_t l = std::min(x, o.x), t = std::min(y, o.y);
    const std::int64_t r = std::max(right(), o.right()), b = std::max(bottom(), o.bottom());
    return {static_cast<std::int32_t>(l), static_cast<std::int32_t>(t),
            static_cast<std::int32_t>(r - l), static_cast<std::int32_t>(b - t)};
  }
};

}  // namespace qv
