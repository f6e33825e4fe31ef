#include "pixels/dither.hpp"

#include <random>

namespace qv::pixels {
namespace {

std::uint32_t random_seed() {
  static std::mt19937 generator{std::random_device{}()};
  return static_cast<std::uint32_t>(generator());
}

DitherSeedSource& source() {
  static DitherSeedSource s = random_seed;
  return s;
}

}  // namespace

std::uint32_t next_dither_seed() { return source()(); }

DitherSeedSource set_dither_seed_source(DitherSeedSource s) {
  DitherSeedSource previous = std::move(source());
  source() = s ? std::move(s) : DitherSeedSource(random_seed);
  return previous;
}

void pin_dither_seed(std::optional<std::uint32_t> seed) {
  if (seed) {
    set_dither_seed_source([value = *seed] { return value; });
  } else {
    set_dither_seed_source(nullptr);
  }
}

}  // namespace qv::pixels
