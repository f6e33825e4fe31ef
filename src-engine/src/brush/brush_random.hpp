#pragma once
#include <cstdint>

namespace qv::brush {

// The stroke's random draw for counter value `seed`: Wang's 32-bit hash in its
// multiplicative variant on signed 32-bit values with arithmetic shifts, as
// the page's numbers compute it: the product is formed in double precision and
// then wrapped to 32 bits, which differs from a wrapping multiplication once
// it passes 2^53. Answers (s & 0xFFFFFF) / 16777215, in [0, 1].
inline double hash_rand_seed(std::int32_t seed) {
  // Shifts on the unsigned bits; >> of a negative value as the page's arithmetic shift.
  const auto sar = [](std::int32_t v, int n) { return static_cast<std::int32_t>(v >> n); };
  const auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
  std::int32_t s = seed;
  s = s ^ 61 ^ sar(s, 16);
  s = wrap(std::int64_t{s} + wrap(std::int64_t{static_cast<std::uint32_t>(s)} << 3));
  s = s ^ sar(s, 4);
  // |s| × 668265261 < 2^61: the rounded product is an integer that fits int64.
  s = wrap(static_cast<std::int64_t>(static_cast<double>(s) * 668265261.0));
  s = s ^ sar(s, 15);
  return static_cast<double>(s & 0xFFFFFF) / 16777215.0;
}

}  // namespace qv::brush
