#include "pixels/view_sample.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "pixels/buffer_check.hpp"

namespace qv::pixels {
namespace {

void check_sizes(std::int32_t image_width, std::int32_t image_height, const Rect& placement) {
  if (image_width < 1 || image_height < 1 || placement.is_empty())
    throw Error("drawView: sizes must be at least 1");
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
std::int64_t ceil_div(std::int64_t a, std::int64_t b) { return -floor_div(-a, b); }

// One axis: `image` image pixels shown on `view` view pixels. View pixel u
// covers [u·image/view, (u+1)·image/view); in units of 1/view that is
// [u·image, (u+1)·image), and image pixel i is [i·view, (i+1)·view).
struct Axis {
  std::int64_t image;
  std::int64_t view;

  std::int64_t first_source(std::int64_t u) const { return floor_div(u * image, view); }
  std::int64_t end_source(std::int64_t u) const { return ceil_div(u * image, view); }
  std::int64_t first_view(std::int64_t i) const { return floor_div(i * view, image); }
  std::int64_t end_view(std::int64_t i) const { return ceil_div(i * view, image); }
};

// The image pixels a run of view pixels reads, each with its share of the
// view pixel's area (the shares of one view pixel sum to 1).
struct Taps {
  struct Tap {
    std::int32_t first;   // first image pixel
    std::int32_t count;   // image pixels read
    std::size_t weights;  // where their shares start in `shares`
  };
  std::vector<Tap> taps;
  std::vector<float> shares;

  Taps(const Axis& axis, std::int64_t from, std::int64_t to) {
    const double total = static_cast<double>(axis.image);
    for (std::int64_t u = from; u < to; ++u) {
      const std::int64_t first = axis.first_source(u);
      const std::int64_t end = axis.end_source(u + 1);
      taps.push_back({static_cast<std::int32_t>(first), static_cast<std::int32_t>(end - first), shares.size()});
      for (std::int64_t i = first; i < end; ++i) {
        const std::int64_t lo = std::max(i * axis.view, u * axis.image);
        const std::int64_t hi = std::min((i + 1) * axis.view, (u + 1) * axis.image);
        shares.push_back(static_cast<float>(static_cast<double>(hi - lo) / total));
      }
    }
  }
};

// Lanes in SSE2 natively and in wasm SIMD alike.
using u8x16 = std::uint8_t __attribute__((vector_size(16)));
using u16x8 = std::uint16_t __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));
using f32x4 = float __attribute__((vector_size(16)));

// One pixel as (r·a, g·a, b·a, a): what averages without letting the colour
// of transparent pixels show.
inline f32x4 premultiplied(const std::uint8_t* p) {
  // From a 32-bit word, not through memory: a 4-byte store read back as 16
  // bytes stalls the load.
  std::int32_t word;
  std::memcpy(&word, p, 4);
  const u8x16 bytes = reinterpret_cast<u8x16>(i32x4{word, 0, 0, 0});
  const u16x8 wide = reinterpret_cast<u16x8>(
      __builtin_shufflevector(bytes, u8x16{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
  // Signed lanes: SSE2 converts those to floats in one instruction.
  const i32x4 words = reinterpret_cast<i32x4>(__builtin_shufflevector(wide, u16x8{}, 0, 8, 1, 9, 2, 10, 3, 11));
  const f32x4 v = __builtin_convertvector(words, f32x4);
  const f32x4 one{1, 1, 1, 1};
  return v * __builtin_shufflevector(v, one, 3, 3, 3, 4);
}

inline std::uint8_t to_byte(float v) {
  const float r = std::floor(v + 0.5f);
  return static_cast<std::uint8_t>(r <= 0 ? 0 : r >= 255 ? 255 : r);
}

}  // namespace

Rect view_area_of(std::int32_t image_width, std::int32_t image_height, Rect placement, Rect image_area) {
  check_sizes(image_width, image_height, placement);
  const Rect area = image_area.intersect({0, 0, image_width, image_height});
  if (area.is_empty()) return {};
  const Axis x{image_width, placement.width}, y{image_height, placement.height};
  const std::int64_t u0 = x.first_view(area.x), u1 = x.end_view(area.right());
  const std::int64_t v0 = y.first_view(area.y), v1 = y.end_view(area.bottom());
  const Rect view{static_cast<std::int32_t>(placement.x + u0), static_cast<std::int32_t>(placement.y + v0),
                  static_cast<std::int32_t>(u1 - u0), static_cast<std::int32_t>(v1 - v0)};
  return view.intersect(placement);
}

Rect view_source_of(std::int32_t image_width, std::int32_t image_height, Rect placement, Rect clip) {
  check_sizes(image_width, image_height, placement);
  const Rect area = clip.intersect(placement);
  if (area.is_empty()) return {};
  const Axis x{image_width, placement.width}, y{image_height, placement.height};
  const std::int64_t u0 = area.x - placement.x, u1 = area.right() - placement.x;
  const std::int64_t v0 = area.y - placement.y, v1 = area.bottom() - placement.y;
  const std::int64_t i0 = x.first_source(u0), i1 = x.end_source(u1);
  const std::int64_t j0 = y.first_source(v0), j1 = y.end_source(v1);
  return {static_cast<std::int32_t>(i0), static_cast<std::int32_t>(j0), static_cast<std::int32_t>(i1 - i0),
          static_cast<std::int32_t>(j1 - j0)};
}

void draw_view(std::span<const std::uint8_t> source, Rect source_rect, std::int32_t image_width,
               std::int32_t image_height, std::span<std::uint8_t> destination, Rect destination_rect,
               Rect placement, Rect clip, std::int32_t cell) {
  check_sizes(image_width, image_height, placement);
  if (cell < 1) throw Error("drawView: the checkerboard cell must be at least 1");
  require_buffer(source.size(), source_rect, 4, "drawView");
  require_buffer(destination.size(), destination_rect, 4, "drawView");
  const Rect area = clip.intersect(placement).intersect(destination_rect);
  if (area.is_empty()) return;
  const Rect needed = view_source_of(image_width, image_height, placement, area);
  if (needed.intersect(source_rect) != needed) throw Error("drawView: the source does not cover the view");

  const Axis x{image_width, placement.width}, y{image_height, placement.height};
  const Taps columns(x, area.x - placement.x, area.right() - placement.x);
  const Taps rows(y, area.y - placement.y, area.bottom() - placement.y);
  std::vector<f32x4> acc(static_cast<std::size_t>(area.width));
  // One image row's weighted sums for every view pixel of the area; a view
  // row's last image row is often the next one's first, so it is kept.
  std::vector<f32x4> row_sums(acc.size()), kept(acc.size());
  std::int32_t kept_row = -1;
  const std::size_t source_stride = std::size_t(source_rect.width) * 4;
  const std::size_t dest_stride = std::size_t(destination_rect.width) * 4;
  const float* column_shares = columns.shares.data();
  const auto sum_row = [&](std::int32_t j, std::vector<f32x4>& out) {
    const std::uint8_t* row = source.data() + std::size_t(j - source_rect.y) * source_stride;
    for (std::int32_t u = 0; u < area.width; ++u) {
      const Taps::Tap& t = columns.taps[std::size_t(u)];
      const std::uint8_t* p = row + std::size_t(t.first - source_rect.x) * 4;
      const float* w = column_shares + t.weights;
      f32x4 sum{};
      for (std::int32_t i = 0; i < t.count; ++i) sum += premultiplied(p + std::size_t(i) * 4) * w[i];
      out[std::size_t(u)] = sum;
    }
  };

  for (std::int32_t v = 0; v < area.height; ++v) {
    std::fill(acc.begin(), acc.end(), f32x4{});
    const Taps::Tap& row_tap = rows.taps[std::size_t(v)];
    for (std::int32_t k = 0; k < row_tap.count; ++k) {
      const float wy = rows.shares[row_tap.weights + std::size_t(k)];
      const std::int32_t j = row_tap.first + k;
      const bool last = k == row_tap.count - 1;
      if (j != kept_row) {
        sum_row(j, last ? kept : row_sums);
        if (last) kept_row = j;
      }
      const std::vector<f32x4>& sums = j == kept_row ? kept : row_sums;
      for (std::int32_t u = 0; u < area.width; ++u) acc[std::size_t(u)] += sums[std::size_t(u)] * wy;
    }
    // Over the checkerboard: (colour·a + under·(255 − a)) / 255, a lane at a time.
    const std::int64_t view_y = area.y + v;
    std::uint8_t* out = destination.data() + std::size_t(view_y - destination_rect.y) * dest_stride +
                        std::size_t(area.x - destination_rect.x) * 4;
    for (std::int32_t u = 0; u < area.width; ++u, out += 4) {
      const std::int64_t view_x = area.x + u;
      const bool grey = ((floor_div(view_x, cell) + floor_div(view_y, cell)) & 1) != 0;
      const f32x4 s = acc[std::size_t(u)];
      const float under = (grey ? 204.0f : 255.0f) * (255.0f - s[3]);
      out[0] = to_byte((s[0] + under) / 255.0f);
      out[1] = to_byte((s[1] + under) / 255.0f);
      out[2] = to_byte((s[2] + under) / 255.0f);
      out[3] = 255;
    }
  }
}

}  // namespace qv::pixels
