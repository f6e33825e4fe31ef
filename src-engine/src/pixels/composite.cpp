#include "pixels/composite.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "pixels/buffer_check.hpp"
#include "pixels/dither.hpp"
#include "pixels/lanes.hpp"

namespace qv::pixels {
namespace {

// floor() of a non-negative value below 2^32; a conversion, where std::floor is
// a library call on baseline x86-64.
inline std::uint32_t floor_u32(double v) { return static_cast<std::uint32_t>(v); }

// The overlap to composite, the opacity capped at 1 and the call's seed; none
// when there is nothing to do.
struct Pass {
  Rect area;
  double opacity;
  std::uint32_t seed;
};

std::optional<Pass> begin_pass(std::span<const std::uint8_t> src, Rect sr, std::span<std::uint8_t> dst, Rect dr,
                               Rect clip, double opacity, std::optional<std::uint32_t> seed, const char* operation) {
  require_buffer(src.size(), sr, 4, operation);
  require_buffer(dst.size(), dr, 4, operation);
  const Rect area = sr.intersect(dr).intersect(clip);
  if (area.is_empty() || !(opacity > 0)) return std::nullopt;
  return Pass{area, std::min(opacity, 1.0), seed ? *seed : next_dither_seed()};
}

}  // namespace

namespace {

// One pixel of the reference arithmetic, with its noise byte.
inline void over_pixel(const std::uint8_t* sp, std::uint8_t* dp, const double* s_of, std::uint32_t n) {
  const std::uint8_t sa = sp[3];
  if (sa == 0) return;
  const double s = s_of[sa];
  if (s >= 1) {
    // (floor(65280) + noise) >> 8 is 255 whatever the noise.
    std::memcpy(dp, sp, 3);
    dp[3] = 255;
    return;
  }
  const double t = dp[3] / 255.0 * (1 - s);
  const double st = s + t;
  if (t == 0) {
    // source × s / s is within an ulp of the source byte: it rounds back to it.
    std::memcpy(dp, sp, 3);
  } else if (st == 1) {
    // Over an opaque pixel; dividing by exactly 1 changes nothing.
    for (int c = 0; c < 3; ++c) dp[c] = static_cast<std::uint8_t>(floor_u32(sp[c] * s + dp[c] * t + 0.5));
  } else {
    for (int c = 0; c < 3; ++c) dp[c] = static_cast<std::uint8_t>(floor_u32((sp[c] * s + dp[c] * t) / st + 0.5));
  }
  dp[3] = static_cast<std::uint8_t>((floor_u32(st * 65280) + n) >> 8);
}

using namespace lanes;

// Two pixels in 16-bit lanes: the blended colour, and 255 in the alpha lanes.
inline u8x8 over2_opaque(u16x8 s, u16x8 d) {
  const u16x8 a = __builtin_shufflevector(s, s, 3, 3, 3, 3, 7, 7, 7, 7);
  const u16x8 v = s * a + d * (255 - a) + 128;
  const u16x8 alpha_lanes = {0, 0, 0, 0xFFFF, 0, 0, 0, 0xFFFF};
  return __builtin_convertvector(((v + (v >> 8)) >> 8) | alpha_lanes, u8x8);
}

// Four pixels at full opacity over four opaque ones. There the reference's
// s + t is exactly 1 (1 − s is exact from s = 0.5 on, and below it the
// rounding error of 1 − s is too small to move the sum off 1), so the alpha
// stays 255 whatever the noise, and each colour byte is
// floor((src × a + dst × (255 − a)) / 255 + 0.5): that quotient is never
// within 1/510 of a rounding boundary, far beyond the doubles' error, and
// with v = x + 128, (v + (v >> 8)) >> 8 gives it exactly for every x up to
// 255 × 255. No dithering shows on an opaque destination: all integers.
inline void over4_opaque(const std::uint8_t* sp, std::uint8_t* dp) {
  u8x16 s, d;
  std::memcpy(&s, sp, 16);
  std::memcpy(&d, dp, 16);
  const u8x8 lo = over2_opaque(widen_low(s), widen_low(d)), hi = over2_opaque(widen_high(s), widen_high(d));
  std::memcpy(dp, &lo, 8);
  std::memcpy(dp + 8, &hi, 8);
}

// The alpha bytes of four pixels, as two words of two each.
struct Alphas4 {
  std::uint64_t low, high;
  bool clear() const { return (low | high) == 0; }
  bool opaque() const { return (low & high) == 0xFF000000FF000000u; }
};
inline Alphas4 alphas4(const std::uint8_t* p) {
  u32x4 w;
  std::memcpy(&w, p, 16);
  w &= 0xFF000000u;
  Alphas4 a;
  std::memcpy(&a, &w, sizeof a);
  return a;
}

}  // namespace

void composite_normal_dithered(std::span<const std::uint8_t> src, Rect sr, std::span<std::uint8_t> dst,
                               Rect dr, Rect clip, double opacity, std::optional<std::uint32_t> seed) {
  composite_normal_dithered_part(src, sr, dst, dr, clip, std::nullopt, opacity, seed);
}

void composite_normal_dithered_part(std::span<const std::uint8_t> src, Rect sr, std::span<std::uint8_t> dst,
                                    Rect dr, Rect clip, std::optional<Rect> whole, double opacity,
                                    std::optional<std::uint32_t> seed) {
  const std::optional<Pass> pass = begin_pass(src, sr, dst, dr, clip, opacity, seed, "compositeNormalDithered");
  if (!pass) return;
  const Rect area = pass->area;
  const Rect ia = whole ? *whole : area;
  const std::uint32_t base = pass->seed;

  // s for every source alpha, computed once per call.
  double s_of[256];
  for (int a = 0; a < 256; ++a) s_of[a] = a * pass->opacity / 255;
  const bool full = pass->opacity == 1;
  // The noise byte of pixel `index` of the overlap: one hash per four.
  std::uint32_t hashed = 1, noise = 0;  // the index of the hashed four (1 is no multiple of four)
  const auto noise_of = [&](std::uint32_t index) {
    if ((index & ~3u) != hashed) hashed = index & ~3u, noise = wang_hash(hashed + base);
    return (noise >> (8 * (index & 3))) & 0xFF;
  };

  for (std::int32_t y = area.y; y < area.bottom(); ++y) {
    const std::uint8_t* sp = src.data() + (std::size_t(y - sr.y) * sr.width + (area.x - sr.x)) * 4;
    std::uint8_t* dp = dst.data() + (std::size_t(y - dr.y) * dr.width + (area.x - dr.x)) * 4;
    auto index = static_cast<std::uint32_t>(std::int64_t{y - ia.y} * ia.width + (area.x - ia.x));
    std::int32_t x = 0;
    if (full) {
      for (; x + 4 <= area.width; x += 4, sp += 16, dp += 16, index += 4) {
        if (alphas4(dp).opaque()) {
          // A clear source leaves the pixels, an opaque one replaces them.
          const Alphas4 a = alphas4(sp);
          if (a.opaque()) std::memcpy(dp, sp, 16);
          else if (!a.clear()) over4_opaque(sp, dp);
        } else {
          for (std::uint32_t k = 0; k < 4; ++k) over_pixel(sp + 4 * k, dp + 4 * k, s_of, noise_of(index + k));
        }
      }
    }
    for (; x < area.width; ++x, sp += 4, dp += 4, ++index) over_pixel(sp, dp, s_of, noise_of(index));
  }
}

void composite_normal_dithered_clipped(std::span<const std::uint8_t> src, Rect sr, std::span<std::uint8_t> dst,
                                       Rect dr, std::span<const std::uint8_t> mask, Rect clip, double opacity,
                                       std::optional<std::uint32_t> seed) {
  require_buffer(mask.size(), sr, 1, "compositeNormalDitheredClipped");
  const std::optional<Pass> pass = begin_pass(src, sr, dst, dr, clip, opacity, seed, "compositeNormalDitheredClipped");
  if (!pass) return;
  const Rect area = pass->area;
  const std::uint32_t base = pass->seed;
  opacity = pass->opacity;

  std::uint32_t index = 0;
  for (std::int32_t y = area.y; y < area.bottom(); ++y) {
    const std::size_t s_row = std::size_t(y - sr.y) * sr.width + (area.x - sr.x);
    const std::uint8_t* sp = src.data() + s_row * 4;
    const std::uint8_t* mp = mask.data() + s_row;
    std::uint8_t* dp = dst.data() + (std::size_t(y - dr.y) * dr.width + (area.x - dr.x)) * 4;
    for (std::int32_t x = 0; x < area.width; ++x, sp += 4, dp += 4, ++mp, ++index) {
      const double m = *mp * opacity;
      if (m <= 0) continue;
      if (m >= 255) {
        std::memcpy(dp, sp, 4);
        continue;
      }
      const double sw = sp[3] * m / 255, dw = dp[3] * (255 - m) / 255;
      const double sum = sw + dw;
      if (sum <= 0) continue;
      const std::uint32_t n = wang_hash(index + base) & 0xFF;
      for (int c = 0; c < 3; ++c)
        dp[c] = static_cast<std::uint8_t>((floor_u32((sp[c] * sw + dp[c] * dw) * 256 / sum + 0.5) + n) >> 8);
      dp[3] = static_cast<std::uint8_t>((floor_u32(sum * 256 + 0.5) + n) >> 8);
    }
  }
}

}  // namespace qv::pixels
