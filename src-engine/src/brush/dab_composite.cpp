#include "brush/dab_composite.hpp"

#include <algorithm>
#include <cstring>

#include "pixels/buffer_check.hpp"
#include "pixels/dither.hpp"

namespace qv::brush {
namespace {

// floor() of a non-negative value below 2^32, as the reference composite does it.
inline std::uint32_t floor_u32(double v) { return static_cast<std::uint32_t>(v); }

struct ByteFractions {
  double v[256];
  ByteFractions() {
    for (int a = 0; a < 256; ++a) v[a] = a / 255.0;
  }
};
const ByteFractions kFractions;

}  // namespace

void OverFactors::prepare(double dab_opacity) {
  if (dab_opacity == opacity) return;
  opacity = dab_opacity;
  for (int a = 0; a < 256; ++a) {
    s[a] = a * dab_opacity / 255;
    one_minus_s[a] = 1 - s[a];
  }
}

void composite_uniform_stamp(const Stamp& stamp, std::span<std::uint8_t> dst, Rect dr, OverFactors& factors,
                             double opacity, std::optional<std::uint32_t> seed) {
  const Rect sr = stamp.rect;
  pixels::require_buffer(stamp.rgba.size(), sr, 4, "compositeNormalDithered");
  pixels::require_buffer(dst.size(), dr, 4, "compositeNormalDithered");
  const Rect area = sr.intersect(dr);
  if (area.is_empty() || !(opacity > 0)) return;
  factors.prepare(std::min(opacity, 1.0));
  const std::uint32_t base = seed ? *seed : pixels::next_dither_seed();
  const double* s_of = factors.s;
  const double* oms_of = factors.one_minus_s;
  const double* frac = kFractions.v;

  const std::uint32_t colour = stamp.colour & 0xFFFFFFu;
  const std::uint8_t c0 = colour & 0xFF, c1 = (colour >> 8) & 0xFF, c2 = (colour >> 16) & 0xFF;
  const std::uint32_t opaque = colour | 0xFF000000u;

  for (std::int32_t y = area.y; y < area.bottom(); ++y) {
    const auto [first, end] = stamp.spans[static_cast<std::size_t>(y - sr.y)];
    const std::int64_t x0 = std::max<std::int64_t>(area.x, std::int64_t{sr.x} + first);
    const std::int64_t x1 = std::min<std::int64_t>(area.right(), std::int64_t{sr.x} + end);
    if (x0 >= x1) continue;
    // The reference's pixel index counts the whole overlap row by row.
    const auto row_index = static_cast<std::uint32_t>(std::int64_t{y - area.y} * area.width - area.x);
    const std::uint8_t* sp = stamp.rgba.data() + (std::size_t(y - sr.y) * sr.width + std::size_t(x0 - sr.x)) * 4;
    std::uint8_t* dp = dst.data() + (std::size_t(y - dr.y) * dr.width + std::size_t(x0 - dr.x)) * 4;
    std::uint32_t group = ~0u, noise = 0;
    for (std::int64_t x = x0; x < x1; ++x, sp += 4, dp += 4) {
      const std::uint8_t sa = sp[3];
      if (sa == 0) continue;
      const double s = s_of[sa];
      if (s >= 1) {
        std::memcpy(dp, &opaque, 4);
        continue;
      }
      const std::uint32_t index = row_index + static_cast<std::uint32_t>(x);
      if ((index >> 2) != group) {
        group = index >> 2;
        noise = pixels::wang_hash((index & ~3u) + base);
      }
      const std::uint32_t n = (noise >> (8 * (index & 3))) & 0xFF;
      const double t = frac[dp[3]] * oms_of[sa];
      const double st = s + t;
      if (t == 0) {
        dp[0] = c0, dp[1] = c1, dp[2] = c2;
      } else {
        std::uint32_t word;
        std::memcpy(&word, dp, 4);
        if ((word & 0xFFFFFFu) != colour) {
          const double cs0 = c0 * s, cs1 = c1 * s, cs2 = c2 * s;
          if (st == 1) {
            dp[0] = static_cast<std::uint8_t>(floor_u32(cs0 + dp[0] * t + 0.5));
            dp[1] = static_cast<std::uint8_t>(floor_u32(cs1 + dp[1] * t + 0.5));
            dp[2] = static_cast<std::uint8_t>(floor_u32(cs2 + dp[2] * t + 0.5));
          } else {
            dp[0] = static_cast<std::uint8_t>(floor_u32((cs0 + dp[0] * t) / st + 0.5));
            dp[1] = static_cast<std::uint8_t>(floor_u32((cs1 + dp[1] * t) / st + 0.5));
            dp[2] = static_cast<std::uint8_t>(floor_u32((cs2 + dp[2] * t) / st + 0.5));
          }
        }
      }
      dp[3] = static_cast<std::uint8_t>((floor_u32(st * 65280) + n) >> 8);
    }
  }
}

}  // namespace qv::brush
