#include "pixels/convolve.hpp"

#include <algorithm>
#include <cmath>

#include "core/error.hpp"
#include "pixels/buffer_check.hpp"
#include "geom/rect.hpp"

namespace qv::pixels {
namespace {

std::uint8_t to_byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0)); }

void require(std::size_t size, std::int32_t w, std::int32_t h, std::size_t bpp, const char* what) {
  require_buffer(size, Rect{0, 0, w, h}, bpp, what);
}

}  // namespace

std::vector<double> normalize_kernel(std::span<const double> kernel) {
  double sum = 0;
  for (double k : kernel) sum += k;
  std::vector<double> out(kernel.begin(), kernel.end());
  if (sum != 0)
    for (double& k : out) k /= sum;
  return out;
}

void convolve_rgba(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t w,
                   std::int32_t h, std::span<const double> kernel, std::uint32_t alpha_write_mask) {
  require(src.size(), w, h, 4, "convolveRGBA");
  require(dst.size(), w, h, 4, "convolveRGBA");
  const auto side = static_cast<std::int32_t>(std::lround(std::sqrt(static_cast<double>(kernel.size()))));
  if (side <= 0 || std::size_t(side) * side != kernel.size()) throw Error("convolveRGBA: the kernel is not square");
  const std::int32_t half = side / 2;
  const auto alpha_bits = static_cast<std::uint8_t>(alpha_write_mask >> 24);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      double acc[4] = {0, 0, 0, 0};
      for (std::int32_t ky = 0; ky < side; ++ky) {
        const std::int32_t sy = std::clamp(y + ky - half, 0, h - 1);
        for (std::int32_t kx = 0; kx < side; ++kx) {
          const double k = kernel[std::size_t(ky) * side + kx];
          if (k == 0) continue;
          const std::int32_t sx = std::clamp(x + kx - half, 0, w - 1);
          const std::uint8_t* p = src.data() + (std::size_t(sy) * w + sx) * 4;
          for (int c = 0; c < 4; ++c) acc[c] += k * p[c];
        }
      }
      std::uint8_t* d = dst.data() + (std::size_t(y) * w + x) * 4;
      for (int c = 0; c < 3; ++c) d[c] = to_byte(acc[c]);
      d[3] = static_cast<std::uint8_t>((d[3] & ~alpha_bits) | (to_byte(acc[3]) & alpha_bits));
    }
  }
}

void convolve_channel_3x3(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::int32_t w,
                          std::int32_t h, std::span<const double> kernel) {
  require(src.size(), w, h, 1, "convolveChannel3x3");
  require(dst.size(), w, h, 1, "convolveChannel3x3");
  if (kernel.size() != 9) throw Error("convolveChannel3x3: the kernel must have 9 entries");
  for (std::int32_t y = 1; y + 1 < h; ++y) {
    for (std::int32_t x = 1; x + 1 < w; ++x) {
      double acc = 0;
      for (int ky = 0; ky < 3; ++ky)
        for (int kx = 0; kx < 3; ++kx) acc += kernel[ky * 3 + kx] * src[std::size_t(y + ky - 1) * w + (x + kx - 1)];
      dst[std::size_t(y) * w + x] = to_byte(acc);
    }
  }
}

}  // namespace qv::pixels
