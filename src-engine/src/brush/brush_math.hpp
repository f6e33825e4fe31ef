#pragma once
#include <cmath>
#include <cstdint>

namespace qv::brush {

// floor(x). Baseline x86-64 has no rounding instruction, and std::floor is a
// library call there; the same value inline (zeros, values of 2^52 and more,
// infinities and NaN are their own floor).
inline double floor_of(double x) {
#if defined(__x86_64__) && !defined(__SSE4_1__)
  if (!(std::fabs(x) < 4503599627370496.0) || x == 0) return x;
  const double t = static_cast<double>(static_cast<std::int64_t>(x));
  return t > x ? t - 1 : t;
#else
  return std::floor(x);
#endif
}

// round(x) = floor(x + 0.5): halves go up, also for negative numbers.
inline double round_half_up(double x) { return floor_of(x + 0.5); }

// A pixel coordinate from a double: saturated to the 32-bit range, 0 for NaN.
inline std::int32_t to_i32(double v) {
  if (!(v == v)) return 0;
  if (v <= -2147483648.0) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

inline std::int32_t round_i32(double v) { return to_i32(round_half_up(v)); }

}  // namespace qv::brush
