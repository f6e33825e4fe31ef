#pragma once
#include <cstdint>

namespace qv::brush {

// x / (2^24 − 1) for x below 2^24, without the division: with y = x / 2^24,
// the quotient is y (1 + 2^-24 + 2^-48 + ...); a = y + y 2^-24 is exact, and
// a + a 2^-48 rounds to the quotient's double (checked for every x).
inline double unit_of_24_bits(std::uint32_t x) {
  const double y = static_cast<double>(x) * 0x1p-24;
  const double a = y + y * 0x1p-24;
  return a + a * 0x1p-48;
}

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
  return unit_of_24_bits(static_cast<std::uint32_t>(s) & 0xFFFFFF);
}

}  // namespace qv::brush
