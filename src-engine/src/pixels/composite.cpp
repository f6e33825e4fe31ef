#include "pixels/composite.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/error.hpp"
#include "pixels/dither.hpp"

namespace qv::pixels {
namespace {

void require(std::size_t size, const Rect& rect, std::size_t bpp, const char* what) {
  if (rect.width < 0 || rect.height < 0 || size / bpp < static_cast<std::uint64_t>(rect.area()))
    throw Error(std::string(what) + ": buffer smaller than its rect");
}

}  // namespace

void composite_normal_dithered(std::span<const std::uint8_t> src, Rect sr, std::span<std::uint8_t> dst,
                               Rect dr, Rect clip, double opacity, std::optional<std::uint32_t> seed) {
  require(src.size(), sr, 4, "compositeNormalDithered");
  require(dst.size(), dr, 4, "compositeNormalDithered");
  const Rect area = sr.intersect(dr).intersect(clip);
  if (area.is_empty() || !(opacity > 0)) return;
  opacity = std::min(opacity, 1.0);
  const std::uint32_t base = seed ? *seed : next_dither_seed();

  // s for every source alpha, computed once per call.
  double s_of[256];
  for (int a = 0; a < 256; ++a) s_of[a] = a * opacity / 255;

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
      for (int c = 0; c < 3; ++c) dp[c] = static_cast<std::uint8_t>(std::floor((sp[c] * s + dp[c] * t) / st + 0.5));
      dp[3] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(std::floor(st * 65280)) + n) >> 8);
    }
  }
}

void composite_normal_dithered_clipped(std::span<const std::uint8_t> src, Rect sr, std::span<std::uint8_t> dst,
                                       Rect dr, std::span<const std::uint8_t> mask, Rect clip, double opacity,
                                       std::optional<std::uint32_t> seed) {
  require(src.size(), sr, 4, "compositeNormalDitheredClipped");
  require(dst.size(), dr, 4, "compositeNormalDitheredClipped");
  require(mask.size(), sr, 1, "compositeNormalDitheredClipped");
  const Rect area = sr.intersect(dr).intersect(clip);
  if (area.is_empty() || !(opacity > 0)) return;
  opacity = std::min(opacity, 1.0);
  const std::uint32_t base = seed ? *seed : next_dither_seed();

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
        dp[c] = static_cast<std::uint8_t>(
            (static_cast<std::uint32_t>(std::floor((sp[c] * sw + dp[c] * dw) * 256 / sum + 0.5)) + n) >> 8);
      dp[3] = static_cast<std::uint8_t>((static_cast<std::uint32_t>(std::floor(sum * 256 + 0.5)) + n) >> 8);
    }
  }
}

}  // namespace qv::pixels
