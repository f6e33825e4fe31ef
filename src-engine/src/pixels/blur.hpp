#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "geom/rect.hpp"

namespace qv::pixels {

// Separable box blur of all four channels in place: window 2 × radius + 1,
// horizontal then vertical, edge pixels repeated, each mean rounded half up.
void box_blur_rgba_in_place(std::span<std::uint8_t> rgba, Rect rect, int radius);

// The box widths of three passes that approximate a Gaussian of `sigma`.
std::vector<int> gaussian_box_widths(double sigma, int passes = 3);
// Three box passes approximating a Gaussian of standard deviation `sigma`.
void gaussian_blur_rgba_in_place(std::span<std::uint8_t> rgba, Rect rect, double sigma);

// Colour times alpha, rounded (opaque pixels untouched), and back (rounded,
// clamped; alpha 0 and 255 untouched).
void premultiply_rgba(std::span<std::uint8_t> rgba);
void unpremultiply_rgba(std::span<std::uint8_t> rgba);

}  // namespace qv::pixels
