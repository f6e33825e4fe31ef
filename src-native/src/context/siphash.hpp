#pragma once
#include <cstdint>
#include <span>
#include <utility>

namespace quillavent_context {

struct Hash128 {
  std::uint64_t h1;
  std::uint64_t h2;
};

// SipHash with C compression and D finalisation rounds. The asset table uses
// SipHash-1-3 with the 128-bit output; the other forms exist so that the
// implementation can be checked against the published SipHash-2-4 vectors.
template <int C, int D>
std::uint64_t siphash64(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data);
template <int C, int D>
Hash128 siphash128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data);

inline Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data) {
  return siphash128<1, 3>(k0, k1, data);
}

}  // namespace quillavent_context
