#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace qv::pixels {

// A copy divided by the sum of its entries; a kernel summing to 0 is returned
// unchanged (it has no scale to normalise).
std::vector<double> normalize_kernel(std::span<const double> kernel);

// Square-kernel convolution of each channel, coordinates clamped to the edges,
// results rounded half up and clamped to 0 to 255. The destination alpha takes
// the result only in the bits of `alpha_write_mask`, a pixel-word mask
// (0xFF000000 replaces it, 0 keeps it). Source and destination must not overlap.
void convolve_rgba(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                   std::int32_t width, std::int32_t height, std::span<const double> kernel,
                   std::uint32_t alpha_write_mask);

// 3 × 3 convolution of an 8-bit channel for interior pixels only; the one-pixel
// border of the destination is untouched.
void convolve_channel_3x3(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                          std::int32_t width, std::int32_t height, std::span<const double> kernel);

}  // namespace qv::pixels
