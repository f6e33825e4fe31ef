// The brush's faster forms of exact arithmetic against the plain one: the dab
// composite's alpha against the reference composite at every pair of stamp
// coverage and destination alpha, each met with the two noise bytes at which
// an alpha one off before the dithering would give another byte; the random
// draw's division for every 24-bit value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "brush/brush_random.hpp"
#include "brush/dab_composite.hpp"
#include "pixels/composite.hpp"
#include "pixels/dither.hpp"

namespace qv::brush {
namespace {

constexpr std::int32_t kSide = 512;

// The reference's alpha before the noise: floor((s + t) × 65280).
std::uint32_t reference_floor(double opacity, unsigned sa, unsigned da) {
  const double s = sa * opacity / 255;
  return static_cast<std::uint32_t>((s + da / 255.0 * (1 - s)) * 65280);
}

// The reference's noise byte of each pixel of a kSide × kSide overlap.
std::vector<std::uint8_t> noise_bytes(std::uint32_t seed) {
  std::vector<std::uint8_t> n(std::size_t(kSide) * kSide);
  for (std::uint32_t i = 0; i < n.size(); ++i) n[i] = (pixels::wang_hash((i & ~3u) + seed) >> (8 * (i & 3))) & 0xFF;
  return n;
}

struct Pair {
  std::uint8_t sa, da, noise;
};

// Lays as many of `pending` as fit on pixels that get their noise byte; the
// rest of the pixels get random pairs (uncovered ones too). Returns the pairs
// left over.
std::vector<Pair> lay_out(const std::vector<Pair>& pending, const std::vector<std::uint8_t>& noise, std::mt19937& random,
                          std::vector<std::uint8_t>& sa, std::vector<std::uint8_t>& da) {
  std::vector<std::vector<std::uint32_t>> at(256);
  for (std::uint32_t i = 0; i < noise.size(); ++i) at[noise[i]].push_back(i);
  for (auto& list : at) std::shuffle(list.begin(), list.end(), random);
  std::vector<bool> used(noise.size(), false);
  std::vector<Pair> left;
  for (const Pair& p : pending) {
    auto& list = at[p.noise];
    if (list.empty()) {
      left.push_back(p);
      continue;
    }
    const std::uint32_t i = list.back();
    list.pop_back();
    sa[i] = p.sa, da[i] = p.da, used[i] = true;
  }
  for (std::uint32_t i = 0; i < noise.size(); ++i)
    if (!used[i]) sa[i] = random() % 5 == 0 ? 0 : random() & 0xFF, da[i] = random() & 0xFF;
  return left;
}

TEST(DabCompositeAlpha, EveryPairAtTheNoiseThatWouldExposeAnAlphaOneOff) {
  std::mt19937 random(11);
  std::vector<double> opacities = {1, 0.5, 1 / 3.0, 0.999, 1 / 300.0, std::nextafter(1.0, 0.0), 0.25, 0.75, 2 / 255.0};
  for (int i = 0; i < 10; ++i) opacities.push_back(std::ldexp(double(random() | 1), -32));
  const std::uint32_t colour = 0x3060A0;
  const Rect rect{0, 0, kSide, kSide};
  for (const double opacity : opacities) {
    for (const bool clean : {true, false}) {
      std::vector<Pair> pending;
      for (unsigned sa = 1; sa < 256; ++sa)
        for (unsigned da = 0; da < 256; ++da) {
          const std::uint32_t m = reference_floor(opacity, sa, da);
          // One too many shows at the noise that carries m + 1 over a multiple
          // of 256, one too few at the one that carries m.
          pending.push_back({std::uint8_t(sa), std::uint8_t(da), std::uint8_t((255 - m) & 0xFF)});
          pending.push_back({std::uint8_t(sa), std::uint8_t(da), std::uint8_t((256 - m) & 0xFF)});
        }
      for (int round = 0; !pending.empty(); ++round) {
        ASSERT_LT(round, 8) << pending.size() << " pairs found no pixel with their noise";
        const std::uint32_t seed = random();
        const std::vector<std::uint8_t> noise = noise_bytes(seed);
        std::vector<std::uint8_t> sa(noise.size()), da(noise.size());
        pending = lay_out(pending, noise, random, sa, da);

        Stamp stamp;
        stamp.rect = rect;
        stamp.colour = colour;
        stamp.alpha = sa;
        Bytes rgba(sa.size() * 4);
        Bytes dst(sa.size() * 4);
        for (std::size_t i = 0; i < sa.size(); ++i) {
          std::memcpy(&rgba[i * 4], &colour, 3);
          rgba[i * 4 + 3] = sa[i];
          // The stamp's colour, or (where that still keeps the promise of a
          // clean destination) transparent black; without the promise, one in
          // eight of another colour.
          const std::uint32_t word = da[i] == 0 && random() % 2 ? 0
                                     : !clean && random() % 8 == 0 ? random() & 0xFFFFFF
                                                                    : colour;
          std::memcpy(&dst[i * 4], &word, 3);
          dst[i * 4 + 3] = da[i];
        }
        compute_spans(stamp);
        Bytes expected = dst;
        pixels::composite_normal_dithered(rgba, rect, expected, rect, rect, opacity, seed);
        OverFactors factors;
        composite_uniform_stamp(stamp, dst, rect, factors, opacity, seed, clean);
        std::size_t first = dst.size();
        for (std::size_t i = 0; i < dst.size() && first == dst.size(); ++i)
          if (dst[i] != expected[i]) first = i;
        ASSERT_EQ(first, dst.size()) << "opacity " << opacity << (clean ? " clean" : "") << ": pixel " << first / 4
                                     << " coverage " << int(sa[first / 4]) << " alpha " << int(da[first / 4])
                                     << " noise " << int(noise[first / 4]);
      }
    }
  }
}

TEST(BrushRandomExact, TheDivisionBy2To24Less1AsSumsForEvery24BitValue) {
  std::uint32_t differing = 0;
  for (std::uint32_t x = 0; x < (1u << 24); ++x) {
    const double a = unit_of_24_bits(x), b = x / 16777215.0;
    differing += std::memcmp(&a, &b, sizeof a) != 0;
  }
  EXPECT_EQ(differing, 0u);
}

}  // namespace
}  // namespace qv::brush
