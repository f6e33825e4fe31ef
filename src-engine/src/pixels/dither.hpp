#pragma once
#include <cstdint>
#include <functional>
#include <optional>

namespace qv::pixels {

// Wang's 32-bit integer hash, multiplicative variant (multiplier 0x27D4EB2D).
constexpr std::uint32_t wang_hash(std::uint32_t s) {
  s = (s ^ 61u) ^ (s >> 16);
  s = s + (s << 3);
  s = s ^ (s >> 4);
  s = s * 0x27D4EB2Du;
  return s ^ (s >> 15);
}

// The source of the per-call seeds of the dithered compositing: random by
// default; tests inject a fixed one.
using DitherSeedSource = std::function<std::uint32_t()>;
std::uint32_t next_dither_seed();
// Installs a source (empty restores the random one) and returns the previous.
DitherSeedSource set_dither_seed_source(DitherSeedSource source);
// Every call uses `seed` until cleared with nullopt.
void pin_dither_seed(std::optional<std::uint32_t> seed);

}  // namespace qv::pixels
