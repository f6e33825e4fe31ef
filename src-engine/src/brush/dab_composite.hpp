#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "brush/stamp_cache.hpp"
#include "geom/rect.hpp"

namespace qv::brush {

// The per-opacity factors of the dithered "over" for a run of dabs: 64 × 256
// × opacity / 255 in single precision for the vector estimate, and for the
// few pixels that take the exact arithmetic s for every source alpha and
// 1 − s (made when first needed: with pressure on the opacity, most dabs need
// none); and the composite's row buffer.
struct OverFactors {
  double opacity = -1;
  float scale = 0;
  bool exact_ready = false;
  double s[256];
  double one_minus_s[256];
  std::vector<std::uint32_t> noise_row;  // the dither hashes of one row
  void prepare(double dab_opacity);
  void prepare_exact();
};

// Composites the stamp (every colour byte triple holding `stamp.colour`) over
// the destination inside the stamp's rect, giving the same bytes as
// pixels::composite_normal_dithered(stamp.rgba, stamp.rect, destination,
// destination_rect, stamp.rect, opacity, seed), the seed drawn as it draws
// it. It reads the stamp's coverage from its alpha channel, visits only the
// covered span of each row, and where the destination already holds the
// stamp's colour (or nothing) computes only the alpha:
// (c s + c t) / (s + t) rounds back to c exactly for any byte c. `clean`
// promises that every destination pixel inside the stamp's rect already holds
// the stamp's colour or is transparent, which spares the per-pixel test.
void composite_uniform_stamp(const Stamp& stamp, std::span<std::uint8_t> destination, Rect destination_rect,
                             OverFactors& factors, double opacity,
                             std::optional<std::uint32_t> seed = std::nullopt, bool clean = false);
// The part of that composite that falls in `destination_rect`, for a dab
// painted piece by piece into tiles: `whole` is the dab's rect inside the
// stroke's buffer, over which the noise runs as in one composite, and `seed`
// the dab's one seed, so that the pieces give the bytes of the whole.
void composite_uniform_stamp_part(const Stamp& stamp, std::span<std::uint8_t> destination, Rect destination_rect,
                                  Rect whole, OverFactors& factors, double opacity, std::uint32_t seed,
                                  bool clean = false);

}  // namespace qv::brush
