#include "brush/dab_composite.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pixels/buffer_check.hpp"
#include "pixels/dither.hpp"
#include "pixels/lanes.hpp"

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

// The reference's new alpha of one pixel, in its double arithmetic.
inline std::uint32_t exact_alpha(const OverFactors& f, unsigned sa, unsigned da, unsigned noise) {
  return (floor_u32((f.s[sa] + kFractions.v[da] * f.one_minus_s[sa]) * 65280) + noise) >> 8;
}

using namespace pixels::lanes;

template <typename V>
inline V load(const void* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <typename V>
inline void store(void* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

inline bool any_lane(u32x4 v) {
#ifdef __wasm_simd128__
  return __builtin_wasm_any_true_v128(reinterpret_cast<__attribute__((vector_size(16))) signed char>(v));
#else
  std::uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return (halves[0] | halves[1]) != 0;
#endif
}

inline u32x4 wang_hash4(u32x4 s) {
  s = (s ^ 61u) ^ (s >> 16);
  s = s + (s << 3);
  s = s ^ (s >> 4);
  s = s * 0x27D4EB2Du;
  return s ^ (s >> 15);
}

// The new alpha without the doubles. With s = sa × opacity / 255 and
// t = da / 255 × (1 − s), (s + t) × 65280 is 256 da + 256 s (255 − da): a whole
// multiple of 256 plus h = 256 s (255 − da), and the new alpha is
// da + (floor(h) + noise) >> 8. In single precision (256 × opacity / 255 × sa)
// × (255 − da) comes within 0.0117 of h (three roundings of 2^-24 on at most
// 65280), the reference's doubles within 4e-11. Scaled by 64 (within 0.75
// then), raised by kLift and rounded to a whole number g (adding 2^23 rounds
// it, and g is then the low 23 bits: no float-to-integer conversion, which
// wasm saturates at a cost), 64 h lies in [g − 5.25, g − 2.75]: when g's low
// six bits are kOpen or more, floor(h) = g >> 6; below, floor(h) is g >> 6 or
// one less, and the alpha is the same for both unless (g >> 6) + noise is a
// multiple of 256. Only those pixels take the reference's doubles: one in 256
// where h is a whole number (a transparent or opaque destination at full
// opacity), about one in three thousand elsewhere.
constexpr float kLift = 4;
constexpr std::uint32_t kOpen = 6;

// What every pixel of a dab shares.
struct DabLanes {
  f32x4 scale;
  u32x4 colour;
  std::uint32_t colour1;
  OverFactors* f;
};

// Four pixels: `w` the destination words, `sa` the stamp's coverage, `n64` the
// noise bytes times 64. Covered pixels get the colour and the new alpha; with
// `kClean` (every destination pixel holds the stamp's colour or nothing) that
// is all, else only those of the stamp's colour or transparent. `slow` marks
// the lanes left to the scalar pass: alphas the estimate leaves open (also
// some uncovered lanes, which that pass skips) and, without `kClean`, pixels
// of another colour.
template <bool kClean>
inline u32x4 over4(u32x4 w, u32x4 sa, u32x4 n64, const DabLanes& c, u32x4& slow) {
  const u32x4 da = w >> 24;
  const f32x4 h64 = __builtin_convertvector(reinterpret_cast<i32x4>(sa), f32x4) * c.scale *
                    __builtin_convertvector(reinterpret_cast<i32x4>(255u - da), f32x4);
  const u32x4 g = reinterpret_cast<u32x4>(h64 + (8388608.0f + kLift)) & 0x7FFFFFu;
  const u32x4 x64 = g + n64;
  const u32x4 alpha = da + (x64 >> 14);
  // Open: g's low six bits below kOpen and (g >> 6) + noise ≡ 0 (mod 256),
  // which are the low fourteen bits of x64 together.
  const u32x4 open = reinterpret_cast<u32x4>(reinterpret_cast<i32x4>(x64 & 0x3FFFu) < static_cast<std::int32_t>(kOpen));
  const u32x4 keep = reinterpret_cast<u32x4>(sa == 0u);
  const u32x4 painted = c.colour | alpha << 24;
  if constexpr (kClean) {
    slow = open;
    return (w & keep) | (painted & ~keep);
  } else {
    const u32x4 match = reinterpret_cast<u32x4>((w & 0xFFFFFFu) == c.colour) | reinterpret_cast<u32x4>(da == 0u);
    const u32x4 replace = match & ~keep;
    slow = open | (~match & ~keep);
    return (painted & replace) | (w & ~replace);
  }
}

// The scalar pass over the lanes `slow` marks among the first `m` of four:
// for each covered pixel the reference's arithmetic, from the destination
// word `w` it had before.
inline void finish_slow(std::uint8_t* dp, u32x4 w, u32x4 sa, u32x4 noise, u32x4 slow, std::size_t m, const DabLanes& c) {
  OverFactors& f = *c.f;
  f.prepare_exact();
  for (std::size_t l = 0; l < m; ++l) {
    const unsigned a = sa[l];
    if (a == 0 || !slow[l]) continue;
    const std::uint32_t before = w[l];
    const unsigned da = before >> 24;
    const std::uint32_t alpha = exact_alpha(f, a, da, noise[l]);
    std::uint8_t* p = dp + 4 * l;
    if ((before & 0xFFFFFFu) == c.colour1 || da == 0) {
      const std::uint32_t out = c.colour1 | alpha << 24;
      std::memcpy(p, &out, 4);
    } else {
      std::memcpy(p, &before, 4);
      blend_colour(p, c.colour1, f.s[a], kFractions.v[da] * f.one_minus_s[a]);
      p[3] = static_cast<std::uint8_t>(alpha);
    }
  }
}

// `m` (1 to 4) pixels at `dp`; the coverage of those past `m` is zero.
template <bool kClean>
inline void group4(std::uint8_t* dp, u32x4 sa, u32x4 noise, std::size_t m, const DabLanes& c) {
  u32x4 w;
  if (m == 4) {
    w = load<u32x4>(dp);
  } else {
    std::uint32_t words[3] = {};
    for (std::size_t l = 0; l < m; ++l) std::memcpy(&words[l], dp + 4 * l, 4);
    w = u32x4{words[0], words[1], words[2], 0};
  }
  u32x4 slow;
  const u32x4 out = over4<kClean>(w, sa, noise << 6, c, slow);
  if (m == 4) {
    store(dp, out);
  } else {
    for (std::size_t l = 0; l < m; ++l) {
      const std::uint32_t word = out[l];
      std::memcpy(dp + 4 * l, &word, 4);
    }
  }
  if (any_lane(slow)) finish_slow(dp, w, sa, noise, slow, m, c);
}

// Sixteen pixels at `dp` with their coverage and noise bytes.
template <bool kClean>
inline void group16(std::uint8_t* dp, u8x16 sa16, u8x16 n16, const DabLanes& c) {
  const u16x8 sa_low = widen_low(sa16), sa_high = widen_high(sa16);
  const u16x8 n_low = widen_low(n16), n_high = widen_high(n16);
  group4<kClean>(dp, widen_low(sa_low), widen_low(n_low), 4, c);
  group4<kClean>(dp + 16, widen_high(sa_low), widen_high(n_low), 4, c);
  group4<kClean>(dp + 32, widen_low(sa_high), widen_low(n_high), 4, c);
  group4<kClean>(dp + 48, widen_high(sa_high), widen_high(n_high), 4, c);
}

// The last `count` (1 to 15) pixels of a row; the coverage past them is zero.
// With `whole`, the words up to the next multiple of four pixels may be read
// and written back (uncovered pixels are written as they were read).
template <bool kClean>
inline void group_rest(std::uint8_t* dp, u8x16 sa16, u8x16 n16, std::size_t count, bool whole, const DabLanes& c) {
  const auto m = [&](std::size_t k) { return whole ? 4 : std::min<std::size_t>(4, count - 4 * k); };
  const u16x8 sa_low = widen_low(sa16), n_low = widen_low(n16);
  group4<kClean>(dp, widen_low(sa_low), widen_low(n_low), m(0), c);
  if (count > 4) group4<kClean>(dp + 16, widen_high(sa_low), widen_high(n_low), m(1), c);
  if (count > 8) {
    const u16x8 sa_high = widen_high(sa16), n_high = widen_high(n16);
    group4<kClean>(dp + 32, widen_low(sa_high), widen_low(n_high), m(2), c);
    if (count > 12) group4<kClean>(dp + 48, widen_high(sa_high), widen_high(n_high), m(3), c);
  }
}

// Writes the pixels of `area`; the noise counts the pixels of `ia` (which
// holds `area`) row by row, as one composite over all of `ia` would.
template <bool kClean>
void composite_rows(const Stamp& stamp, std::uint8_t* dst, Rect dr, Rect area, Rect ia, OverFactors& f,
                    std::uint32_t base) {
  const std::uint8_t* const dst_end = dst + static_cast<std::size_t>(dr.area()) * 4;
  const Rect sr = stamp.rect;
  const std::uint32_t colour = stamp.colour & 0xFFFFFFu;
  const DabLanes lanes{f32x4{f.scale, f.scale, f.scale, f.scale}, u32x4{colour, colour, colour, colour}, colour, &f};
  std::vector<std::uint32_t>& noise = f.noise_row;
  const std::uint8_t* const alpha_end = stamp.alpha.data() + stamp.alpha.size();

  // Rows of a wide destination lie a buffer's width apart: too short for the
  // hardware to see them coming, so each is fetched a few rows ahead. A
  // tile's rows follow each other.
  constexpr std::int32_t kAhead = 4;
  const bool ahead = dr.width > 256;
  const auto prefetch_row = [&](std::int32_t y) {
    if (!ahead || y >= area.bottom()) return;
    const std::uint8_t* row = dst + (std::size_t(y - dr.y) * dr.width + std::size_t(area.x - dr.x)) * 4;
    for (std::size_t b = 0; b < std::size_t(area.width) * 4; b += 64) __builtin_prefetch(row + b, 1);
  };
  for (std::int32_t y = area.y; y < std::min<std::int64_t>(area.bottom(), area.y + kAhead); ++y) prefetch_row(y);

  const u8x16 lane_index = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (std::int32_t y = area.y; y < area.bottom(); ++y) {
    prefetch_row(y + kAhead);
    const auto [first, end] = stamp.spans[static_cast<std::size_t>(y - sr.y)];
    const std::int64_t x0 = std::max<std::int64_t>(area.x, std::int64_t{sr.x} + first);
    const std::int64_t x1 = std::min<std::int64_t>(area.right(), std::int64_t{sr.x} + end);
    if (x0 >= x1) continue;
    const auto count = static_cast<std::size_t>(x1 - x0);

    // The reference's pixel index counts the whole overlap row by row; its
    // noise is one hash per four indices, a byte each. The noise of a row's
    // last block is read sixteen bytes at a time: what lies past the row's
    // hashes belongs to uncovered lanes.
    const auto index = static_cast<std::uint32_t>(std::int64_t{y - ia.y} * ia.width + (x0 - ia.x));
    const std::uint32_t group = index >> 2;
    const std::size_t hashes = ((index & 3) + count + 3) / 4;
    if (noise.size() < hashes + 8) noise.resize(hashes + 8);
    const u32x4 step = {0, 4, 8, 12};
    for (std::size_t k = 0; k < hashes; k += 4) store(&noise[k], wang_hash4(((group + std::uint32_t(k)) << 2) + step + base));
    const std::uint8_t* nb = reinterpret_cast<const std::uint8_t*>(noise.data()) + (index & 3);

    const std::uint8_t* ap = stamp.alpha.data() + std::size_t(y - sr.y) * sr.width + std::size_t(x0 - sr.x);
    std::uint8_t* dp = dst + (std::size_t(y - dr.y) * dr.width + std::size_t(x0 - dr.x)) * 4;
    std::size_t j = 0;
    for (; j + 16 <= count; j += 16) group16<kClean>(dp + j * 4, load<u8x16>(ap + j), load<u8x16>(nb + j), lanes);
    if (j < count) {
      const std::size_t rest = count - j;
      u8x16 sa16 = {};
      if (ap + j + 16 <= alpha_end) {
        const u8x16 limit = {};
        sa16 = load<u8x16>(ap + j) & reinterpret_cast<u8x16>(lane_index < (limit + static_cast<std::uint8_t>(rest)));
      } else {
        std::uint8_t bytes[16] = {};
        std::memcpy(bytes, ap + j, rest);
        sa16 = load<u8x16>(bytes);
      }
      const bool whole = dp + (j + ((rest + 3) & ~std::size_t{3})) * 4 <= dst_end;
      group_rest<kClean>(dp + j * 4, sa16, load<u8x16>(nb + j), rest, whole, lanes);
    }
  }
}

}  // namespace

void OverFactors::prepare(double dab_opacity) {
  if (dab_opacity == opacity) return;
  opacity = dab_opacity;
  scale = static_cast<float>(256 * dab_opacity / 255) * 64;
  exact_ready = false;
}

void OverFactors::prepare_exact() {
  if (exact_ready) return;
  for (int a = 0; a < 256; ++a) {
    s[a] = a * opacity / 255;
    one_minus_s[a] = 1 - s[a];
  }
  exact_ready = true;
}

void composite_uniform_stamp(const Stamp& stamp, std::span<std::uint8_t> dst, Rect dr, OverFactors& factors,
                             double opacity, std::optional<std::uint32_t> seed, bool clean) {
  pixels::require_buffer(stamp.alpha.size(), stamp.rect, 1, "compositeNormalDithered");
  pixels::require_buffer(dst.size(), dr, 4, "compositeNormalDithered");
  const Rect area = stamp.rect.intersect(dr);
  if (area.is_empty() || !(opacity > 0)) return;
  composite_uniform_stamp_part(stamp, dst, dr, area, factors, opacity, seed ? *seed : pixels::next_dither_seed(), clean);
}

void composite_uniform_stamp_part(const Stamp& stamp, std::span<std::uint8_t> dst, Rect dr, Rect whole,
                                  OverFactors& factors, double opacity, std::uint32_t seed, bool clean) {
  const Rect sr = stamp.rect;
  pixels::require_buffer(stamp.alpha.size(), sr, 1, "compositeNormalDithered");
  pixels::require_buffer(dst.size(), dr, 4, "compositeNormalDithered");
  const Rect area = sr.intersect(dr).intersect(whole);
  if (area.is_empty() || !(opacity > 0)) return;
  factors.prepare(std::min(opacity, 1.0));
  if (clean) {
    composite_rows<true>(stamp, dst.data(), dr, area, whole, factors, seed);
  } else {
    composite_rows<false>(stamp, dst.data(), dr, area, whole, factors, seed);
  }
}

}  // namespace qv::brush
