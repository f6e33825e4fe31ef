#pragma once
#include <cmath>
#include <cstdint>

namespace qv::brush {

// round(x) = floor(x + 0.5): halves go up, also for negative numbers.
inline double round_half_up(double x) { return std::floor(x + 0.5); }

// A pixel coordinate from a double: saturated to the 32-bit range, 0 for NaN.
inline std::int32_t to_i32(double v) {
  if (!(v == v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

inline std::int32_t round_i32(double v) { return to_i32(round_half_up(v)); }

}  // namespace qv::brush
