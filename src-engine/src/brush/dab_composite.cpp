#include "brush/dab_composite.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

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

// The colour of a pixel that holds another colour than the stamp's: the
// reference's blend, to the bit.
inline void blend_colour(std::uint8_t* dp, std::uint32_t colour, double s, double t) {
  const double st = s + t;
  for (int c = 0; c < 3; ++c) {
    const double cs = ((colour >> (8 * c)) & 0xFF) * s;
    dp[c] = static_cast<std::uint8_t>(st == 1 ? floor_u32(cs + dp[c] * t + 0.5) : floor_u32((cs + dp[c] * t) / st + 0.5));
  }
}

// Four lanes, in SSE2 natively and in wasm SIMD alike.
using u32x4 = std::uint32_t __attribute__((vector_size(16)));

inline u32x4 load4(const void* p) {
  u32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline u32x4 wang_hash4(u32x4 s) {
  s = (s ^ 61u) ^ (s >> 16);
  s = s + (s << 3);
  s = s ^ (s >> 4);
  s = s * 0x27D4EB2Du;
  return s ^ (s >> 15);
}

// A pixel of another colour than the stamp's: the reference's blend to the
// bit. Also a full source alpha at opacity 1, where t is 0 and the blend gives
// the stamp's colour.
inline void blend_pixel(std::uint8_t* p, std::uint32_t colour, unsigned sa, std::uint32_t alpha, const double* s_of,
                        const double* oms_of, const double* frac) {
  blend_colour(p, colour, s_of[sa], frac[p[3]] * oms_of[sa]);
  p[3] = static_cast<std::uint8_t>(alpha);
}

void composite_rows(const Stamp& stamp, std::uint8_t* dst, Rect dr, Rect area, OverFactors& f, std::uint32_t base) {
  const Rect sr = stamp.rect;
  const double* s_of = f.s;
  const double* oms_of = f.one_minus_s;
  const double* frac = kFractions.v;
  const std::uint32_t colour = stamp.colour & 0xFFFFFFu;
  std::vector<std::uint32_t>& noise = f.noise_row;
  std::vector<std::uint32_t>& alpha_row = f.alpha_row;

  // Rows of the destination lie a buffer's width apart: too short for the
  // hardware to see them coming, so each is fetched a few rows ahead.
  constexpr std::int32_t kAhead = 4;
  const auto prefetch_row = [&](std::int32_t y) {
    if (y >= area.bottom()) return;
    const std::uint8_t* row = dst + (std::size_t(y - dr.y) * dr.width + std::size_t(area.x - dr.x)) * 4;
    for (std::size_t b = 0; b < std::size_t(area.width) * 4; b += 64) __builtin_prefetch(row + b, 1);
  };
  for (std::int32_t y = area.y; y < std::min<std::int64_t>(area.bottom(), area.y + kAhead); ++y) prefetch_row(y);

  for (std::int32_t y = area.y; y < area.bottom(); ++y) {
    prefetch_row(y + kAhead);
    const auto [first, end] = stamp.spans[static_cast<std::size_t>(y - sr.y)];
    const std::int64_t x0 = std::max<std::int64_t>(area.x, std::int64_t{sr.x} + first);
    const std::int64_t x1 = std::min<std::int64_t>(area.right(), std::int64_t{sr.x} + end);
    if (x0 >= x1) continue;
    const auto count = static_cast<std::size_t>(x1 - x0);
    const std::size_t lanes = (count + 3) & ~std::size_t{3};
    if (alpha_row.size() < lanes) alpha_row.resize(lanes);
    std::uint32_t* alphas = alpha_row.data();

    // The reference's pixel index counts the whole overlap row by row; its
    // noise is one hash per four indices, a byte each.
    const auto index = static_cast<std::uint32_t>(std::int64_t{y - area.y} * area.width + (x0 - area.x));
    const std::uint32_t group = index >> 2;
    const std::size_t groups = (((index + count - 1) >> 2) - group + 1 + 3) & ~std::size_t{3};
    if (noise.size() < groups + 4) noise.resize(groups + 4);
    const u32x4 step = {0, 4, 8, 12};
    for (std::size_t k = 0; k < groups; k += 4) {
      const u32x4 h = wang_hash4(((group + std::uint32_t(k)) << 2) + step + base);
      std::memcpy(&noise[k], &h, sizeof h);
    }
    const std::uint8_t* nb = reinterpret_cast<const std::uint8_t*>(noise.data()) + (index & 3);

    const std::uint8_t* ap = stamp.alpha.data() + std::size_t(y - sr.y) * sr.width + std::size_t(x0 - sr.x);
    std::uint8_t* dp = dst + (std::size_t(y - dr.y) * dr.width + std::size_t(x0 - dr.x)) * 4;

    // Each pixel's new alpha, the reference's arithmetic and the noise, one
    // at a time; 256 marks a transparent source pixel.
    for (std::size_t j = 0; j < count; ++j) {
      const unsigned sa = ap[j], da = dp[j * 4 + 3];
      const std::uint32_t m = floor_u32((s_of[sa] + frac[da] * oms_of[sa]) * 65280);
      alphas[j] = sa ? (m + nb[j]) >> 8 : 256u;
    }

    // Four pixels at a time: where the destination holds the stamp's colour
    // or nothing, the colour and the new alpha; transparent source pixels stay.
    const u32x4 colour4 = {colour, colour, colour, colour};
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4) {
      const u32x4 w = load4(dp + j * 4);
      const u32x4 alpha = load4(&alphas[j]);
      const u32x4 match = reinterpret_cast<u32x4>((w & 0xFFFFFFu) == colour4) | reinterpret_cast<u32x4>((w >> 24) == 0u);
      const u32x4 covered = reinterpret_cast<u32x4>(alpha != 256u);
      const u32x4 replace = match & covered;
      const u32x4 out = ((colour4 | alpha << 24) & replace) | (w & ~replace);
      std::memcpy(dp + j * 4, &out, sizeof out);
      const u32x4 blend = covered & ~match;
      std::uint64_t halves[2];
      std::memcpy(halves, &blend, sizeof halves);
      if (halves[0] | halves[1]) {
        for (std::size_t l = 0; l < 4; ++l)
          if (blend[l]) blend_pixel(dp + (j + l) * 4, colour, ap[j + l], alphas[j + l], s_of, oms_of, frac);
      }
    }
    for (; j < count; ++j) {
      if (alphas[j] == 256) continue;
      std::uint8_t* p = dp + j * 4;
      std::uint32_t word;
      std::memcpy(&word, p, 4);
      if ((word >> 24) == 0 || (word & 0xFFFFFFu) == colour) {
        word = colour | alphas[j] << 24;
        std::memcpy(p, &word, 4);
      } else {
        blend_pixel(p, colour, ap[j], alphas[j], s_of, oms_of, frac);
      }
    }
  }
}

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
  pixels::require_buffer(stamp.alpha.size(), sr, 1, "compositeNormalDithered");
  pixels::require_buffer(dst.size(), dr, 4, "compositeNormalDithered");
  const Rect area = sr.intersect(dr);
  if (area.is_empty() || !(opacity > 0)) return;
  factors.prepare(std::min(opacity, 1.0));
  const std::uint32_t base = seed ? *seed : pixels::next_dither_seed();
  composite_rows(stamp, dst.data(), dr, area, factors, base);
}

}  // namespace qv::brush
