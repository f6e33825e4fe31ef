#include "transform/transform_pixels.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "pixels/alloc.hpp"
#include "pixels/buffer_check.hpp"

namespace qv::transform {
namespace {

constexpr double kMipThreshold = 0.3;

// A level of half the size: each pixel the alpha-weighted mean of a 2 × 2 block.
Raster half_level(const Raster& src) {
  const std::int32_t w = src.rect.width / 2, h = src.rect.height / 2;
  Raster out{alloc_buffer(std::size_t(w) * h * 4), {src.rect.x >> 1, src.rect.y >> 1, w, h}};
  const std::size_t stride = std::size_t(src.rect.width) * 4;
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* a = src.rgba.data() + 2 * y * stride;
    const std::uint8_t* b = a + stride;
    std::uint8_t* d = out.rgba.data() + std::size_t(y) * w * 4;
    for (std::int32_t x = 0; x < w; ++x, a += 8, b += 8, d += 4) {
      const std::uint32_t alpha = a[3] + a[7] + b[3] + b[7];
      if (alpha == 0) continue;
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<std::uint8_t>((a[c] * a[3] + a[4 + c] * a[7] + b[c] * b[3] + b[4 + c] * b[7] + alpha / 2) / alpha);
      d[3] = static_cast<std::uint8_t>((alpha + 2) >> 2);
    }
  }
  return out;
}

void validate(const Raster& r) { pixels::require_buffer(r.rgba.size(), r.rect, 4, "transformPixels"); }

// floor() by conversion; std::floor is a library call on baseline x86-64.
inline std::int64_t floor_i64(double v) {
  const auto t = static_cast<std::int64_t>(v);
  return t - (v < static_cast<double>(t));
}

// Bilinear taps with transparent pixels outside the raster.
struct Sampler {
  const std::uint8_t* px;
  std::int64_t w, h;

  const std::uint8_t* at(std::int64_t x, std::int64_t y) const {
    static constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
    return x < 0 || y < 0 || x >= w || y >= h ? kClear : px + (y * w + x) * 4;
  }

  void sample(double fx, double fy, std::uint8_t* out) const {
    // Far outside the raster (or not a number) there is nothing to sample; the
    // test also keeps the conversions below in range.
    if (!(fx > -2 && fy > -2 && fx < w + 1 && fy < h + 1)) return;
    const std::int64_t ix = floor_i64(fx), iy = floor_i64(fy);
    if (ix < -1 || iy < -1 || ix >= w || iy >= h) return;
    const double flx = static_cast<double>(ix), fly = static_cast<double>(iy);
    const auto wx = static_cast<std::uint32_t>((fx - flx) * 256 + 0.5);
    const auto wy = static_cast<std::uint32_t>((fy - fly) * 256 + 0.5);
    const std::uint8_t *p00, *p10, *p01, *p11;
    if (ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h) {
      p00 = px + (iy * w + ix) * 4;
      p10 = p00 + 4;
      p01 = p00 + w * 4;
      p11 = p01 + 4;
    } else {
      p00 = at(ix, iy), p10 = at(ix + 1, iy), p01 = at(ix, iy + 1), p11 = at(ix + 1, iy + 1);
    }
    const std::uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy), w01 = (256 - wx) * wy, w11 = wx * wy;
    if ((p00[3] & p10[3] & p01[3] & p11[3]) == 255) {
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<std::uint8_t>((w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c] + 32768) >> 16);
      out[3] = 255;
      return;
    }
    const std::uint64_t a00 = std::uint64_t(w00) * p00[3], a10 = std::uint64_t(w10) * p10[3];
    const std::uint64_t a01 = std::uint64_t(w01) * p01[3], a11 = std::uint64_t(w11) * p11[3];
    const std::uint64_t alpha = a00 + a10 + a01 + a11;
    if (alpha == 0) return;
    for (int c = 0; c < 3; ++c)
      out[c] = static_cast<std::uint8_t>((a00 * p00[c] + a10 * p10[c] + a01 * p01[c] + a11 * p11[c] + alpha / 2) / alpha);
    out[3] = static_cast<std::uint8_t>((alpha + 32768) >> 16);
  }
};

}  // namespace

std::optional<Raster> transform_pixels(std::vector<Raster>& levels, const Matrix2D& m) {
  if (levels.empty()) return std::nullopt;
  validate(levels[0]);
  const Rect src = levels[0].rect;
  const double det = m.determinant();
  if (src.is_empty() || det == 0 || !std::isfinite(det) || !std::isfinite(m.tx) || !std::isfinite(m.ty))
    return std::nullopt;

  // The pixel-aligned bounds of the transformed corners.
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  for (const Point corner : {Point{double(src.x), double(src.y)}, Point{double(src.right()), double(src.y)},
                             Point{double(src.x), double(src.bottom())}, Point{double(src.right()), double(src.bottom())}}) {
    const Point p = m.apply(corner);
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
  }
  // Corners within rounding error of a pixel edge (a quarter turn's cosine is not
  // exactly 0) do not add a row or column of nothing.
  constexpr double kSnap = 1e-9;
  const double left = std::floor(min_x + kSnap), top = std::floor(min_y + kSnap);
  const double width = std::ceil(max_x - kSnap) - left, height = std::ceil(max_y - kSnap) - top;
  if (!(width <= kMaxSide && height <= kMaxSide && width * height <= kMaxArea)) return std::nullopt;
  if (!(left >= -2147483648.0 && top >= -2147483648.0 && left + width <= 2147483647.0 && top + height <= 2147483647.0))
    return std::nullopt;
  const Rect out_rect{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                      static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};

  // Step down the pyramid while the matrix shrinks by more than the threshold.
  std::size_t level = 0;
  Matrix2D through = m;
  while (through.scale_factor() < kMipThreshold && levels[level].rect.width >= 2 && levels[level].rect.height >= 2) {
    if (levels.size() == level + 1) levels.push_back(half_level(levels[level]));
    validate(levels[level + 1]);
    ++level;
    through = through.after(Matrix2D{2, 0, 0, 2, 0, 0});
  }
  const Raster& chosen = levels[level];
  const Matrix2D inv = through.inverse();
  const Sampler sampler{chosen.rgba.data(), chosen.rect.width, chosen.rect.height};

  Raster out{alloc_buffer(static_cast<std::size_t>(out_rect.area()) * 4), out_rect};
  for (std::int32_t y = 0; y < out_rect.height; ++y) {
    const Point start = inv.apply({out_rect.x + 0.5, out_rect.y + y + 0.5});
    double fx = start.x - chosen.rect.x - 0.5, fy = start.y - chosen.rect.y - 0.5;
    std::uint8_t* d = out.rgba.data() + std::size_t(y) * out_rect.width * 4;
    for (std::int32_t x = 0; x < out_rect.width; ++x, d += 4, fx += inv.a, fy += inv.b) sampler.sample(fx, fy, d);
  }
  return out;
}

Json transform_pixels_json(const Json& raster, const Matrix2D& matrix) {
  if (!raster.is_array() || raster.size() < 2 || raster.size() % 2)
    throw Error("transformPixels: expected [buffer, rect, ...]");
  std::vector<Raster> levels;
  for (std::size_t i = 0; i < raster.size(); i += 2)
    levels.push_back({binary_of(raster[i], "transformPixels"), rect_from_json(raster[i + 1])});
  const std::size_t given = levels.size();
  const std::optional<Raster> result = transform_pixels(levels, matrix);
  Json added = Json::array();
  for (std::size_t i = given; i < levels.size(); ++i) {
    added.push_back(binary_json(std::move(levels[i].rgba)));
    added.push_back(to_json(levels[i].rect));
  }
  Json out = {{"result", nullptr}, {"levels", std::move(added)}};
  if (result) out["result"] = {{"buffer", binary_json(result->rgba)}, {"rect", to_json(result->rect)}};
  return out;
}

}  // namespace qv::transform
