#include "pixels/composite.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "pixels/buffer_check.hpp"
#include "pixels/dither.hpp"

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

void composite_normal_dithered(std::span<const std::uint8_t> src, Rect sr, std::span<std::uint8_t> dst,
                               Rect dr, Rect clip, double opacity, std::optional<std::uint32_t> seed) {
  const std::optional<Pass> pass = begin_pass(src, sr, dst, dr, clip, opacity, seed, "compositeNormalDithered");
  if (!pass) return;
  const Rect area = pass->area;
  const std::uint32_t base = pass->seed;

  // s for every source alpha, computed once per call.
  double s_of[256];
  for (int a = 0; a < 256; ++a) s_of[a] = a * pass->opacity / 255;

  std::uint32_t index = 0, noise = 0;
  for (std::int32_t y = area.y; y < area.bottom(); ++y) {
    const std::uint8_t* sp = src.data() + (std::size_t(y - sr.y) * sr.width + (area.x - sr.x)) * 4;
    std::uint8_t* dp = dst.data() + (std::size_t(y - dr.y) * dr.width + (area.x - dr.x)) * 4;
    for (std::int32_t x = 0; x < area.width; ++x, sp += 4, dp += 4, ++index) {
      if ((index & 3) == 0) noise = wang_hash(index + base);
      const std::uint32_t n = (noise >> (8 * (index & 3))) & 0xFF;
      const std::uint8_t sa = sp[3];
      if (sa == 0) continue;
      const double s = s_of[sa];
      if (s >= 1) {
        // (floor(65280) + noise) >> 8 is 255 whatever the noise.
        std::memcpy(dp, sp, 3);
        dp[3] = 255;
        continue;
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
