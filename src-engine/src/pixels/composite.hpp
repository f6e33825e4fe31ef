#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "geom/rect.hpp"

namespace qv::pixels {

// Normal "over" compositing of a source RGBA buffer onto a destination inside
// the overlap of the two rects and the clip, opacity 0 to 1. Transparent source
// pixels are skipped. With s = source alpha × opacity / 255 and
// t = destination alpha / 255 × (1 − s): alpha = (floor((s + t) × 65280) + noise) >> 8,
// colour = floor((source × s + destination × t) / (s + t) + 0.5). The noise byte
// comes from wang_hash(pixel index + seed), one hash per four pixels, the pixel
// index counting the overlap row by row. Without a seed one is drawn from the
// dither seed source. An opaque source at opacity 1 gives the source pixel.
void composite_normal_dithered(std::span<const std::uint8_t> source, Rect source_rect,
                               std::span<std::uint8_t> destination, Rect destination_rect, Rect clip,
                               double opacity, std::optional<std::uint32_t> seed = std::nullopt);

// A piece of that composite, for a source kept in pieces (tiles): the pixels
// inside the clip, their noise counted over `whole` (which holds the clip's
// part of the overlap) as one composite of all of `whole` with the same seed
// would count it; without `whole`, the overlap as above.
void composite_normal_dithered_part(std::span<const std::uint8_t> source, Rect source_rect,
                                    std::span<std::uint8_t> destination, Rect destination_rect, Rect clip,
                                    std::optional<Rect> whole, double opacity,
                                    std::optional<std::uint32_t> seed = std::nullopt);

// The same with a mask channel laid out like the source: weight m = mask × opacity;
// 0 keeps the destination, 255 copies the source pixel, otherwise
// sw = source alpha × m / 255, dw = destination alpha × (255 − m) / 255,
// alpha = (floor((sw + dw) × 256 + 0.5) + noise) >> 8 and
// colour = (floor((source × sw + destination × dw) × 256 / (sw + dw) + 0.5) + noise) >> 8,
// the noise byte being wang_hash(pixel index + seed) of each pixel.
void composite_normal_dithered_clipped(std::span<const std::uint8_t> source, Rect source_rect,
                                       std::span<std::uint8_t> destination, Rect destination_rect,
                                       std::span<const std::uint8_t> mask, Rect clip, double opacity,
                                       std::optional<std::uint32_t> seed = std::nullopt);

}  // namespace qv::pixels
