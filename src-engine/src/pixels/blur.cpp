#include "pixels/blur.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "pixels/buffer_check.hpp"

namespace qv::pixels {
namespace {

// One pass over `count` pixels `stride` bytes apart, into `out`, then back.
void box_line(std::uint8_t* line, std::size_t count, std::size_t stride, std::int64_t radius,
              std::vector<std::uint8_t>& out) {
  const std::int64_t n = static_cast<std::int64_t>(count);
  const std::int64_t window = 2 * radius + 1;
  const auto at = [&](std::int64_t i) { return line + std::clamp<std::int64_t>(i, 0, n - 1) * stride; };
  std::uint64_t sum[4];
  for (int c = 0; c < 4; ++c) {
    // The window around pixel 0: the first pixel radius + 1 times, then the
    // next pixels, the last repeated past the end.
    std::uint64_t s = std::uint64_t(radius + 1) * line[c];
    const std::int64_t inside = std::min(radius, n - 1);
    for (std::int64_t k = 1; k <= inside; ++k) s += line[k * stride + c];
    s += std::uint64_t(radius - inside) * at(n - 1)[c];
    sum[c] = s;
  }
  out.resize(count * 4);
  for (std::int64_t i = 0; i < n; ++i) {
    const std::uint8_t* add = at(i + radius + 1);
    const std::uint8_t* drop = at(i - radius);
    for (int c = 0; c < 4; ++c) {
      out[i * 4 + c] = static_cast<std::uint8_t>((2 * sum[c] + window) / (2 * window));
      sum[c] += add[c];
      sum[c] -= drop[c];
    }
  }
  for (std::int64_t i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) line[i * stride + c] = out[i * 4 + c];
}

}  // namespace

void box_blur_rgba_in_place(std::span<std::uint8_t> rgba, Rect rect, int radius) {
  require_buffer(rgba.size(), rect, 4, "boxBlurRgbaInPlace");
  if (radius <= 0 || rect.is_empty()) return;
  const std::size_t w = rect.width, h = rect.height;
  std::vector<std::uint8_t> scratch;
  for (std::size_t y = 0; y < h; ++y) box_line(rgba.data() + y * w * 4, w, 4, radius, scratch);
  for (std::size_t x = 0; x < w; ++x) box_line(rgba.data() + x * 4, h, w * 4, radius, scratch);
}

std::vector<int> gaussian_box_widths(double sigma, int passes) {
  // The widths wl and wl + 2 whose mixed variance matches sigma².
  const double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
  int wl = static_cast<int>(std::floor(ideal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const double m_ideal = (12 * sigma * sigma - passes * wl * wl - 4.0 * passes * wl - 3.0 * passes) / (-4.0 * wl - 4);
  const int m = static_cast<int>(std::lround(m_ideal));
  std::vector<int> widths(passes);
  for (int i = 0; i < passes; ++i) widths[i] = i < m ? wl : wu;
  return widths;
}

void gaussian_blur_rgba_in_place(std::span<std::uint8_t> rgba, Rect rect, double sigma) {
  if (!(sigma > 0)) return;
  // Beyond any image the blur is flat; the cap keeps the sums exact.
  sigma = std::min(sigma, 1e6);
  for (int width : gaussian_box_widths(sigma)) box_blur_rgba_in_place(rgba, rect, (width - 1) / 2);
}

void premultiply_rgba(std::span<std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a * 2 + 255) / 510);
  }
}

void unpremultiply_rgba(std::span<std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c)
      rgba[i + c] = static_cast<std::uint8_t>(std::min(255u, (rgba[i + c] * 255u * 2 + a) / (2 * a)));
  }
}

}  // namespace qv::pixels
