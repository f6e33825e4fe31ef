#include "pixels/view_sample.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "pixels/buffer_check.hpp"
#include "pixels/lanes.hpp"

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

// The image pixels a run of view pixels reads. Each image pixel weighs its
// overlap with the view pixel in the units above: a whole one `view`, the
// first and last of a run less when the view pixel cuts them, and the weights
// of one view pixel sum to `image`. In integers, so that the average is exact.
struct Taps {
  struct Tap {
    std::int32_t first;  // first image pixel
    std::int32_t count;  // image pixels read
    std::uint32_t first_weight, last_weight;
  };
  std::vector<Tap> taps;
  std::uint32_t whole;  // the weight of an image pixel wholly inside

  Taps(const Axis& axis, std::int64_t from, std::int64_t to) : whole(static_cast<std::uint32_t>(axis.view)) {
    const auto overlap = [&](std::int64_t u, std::int64_t i) {
      return static_cast<std::uint32_t>(std::min((i + 1) * axis.view, (u + 1) * axis.image) -
                                        std::max(i * axis.view, u * axis.image));
    };
    for (std::int64_t u = from; u < to; ++u) {
      const std::int64_t first = axis.first_source(u);
      const std::int64_t end = axis.end_source(u + 1);
      taps.push_back({static_cast<std::int32_t>(first), static_cast<std::int32_t>(end - first), overlap(u, first),
                      overlap(u, end - 1)});
    }
  }
};

using namespace lanes;
using u64x4 = std::uint64_t __attribute__((vector_size(32)));
using f64x4 = double __attribute__((vector_size(32)));

// Pixels as (r·a, g·a, b·a, a): what averages without letting the colour of
// transparent pixels show. Each product fits 16 bits.
inline u16x8 premultiplied(u16x8 two) {
  // Each pixel's alpha in its four lanes, then 1 in place of the alpha's own.
  const u16x8 alpha = __builtin_shufflevector(two, two, 3, 3, 3, 3, 7, 7, 7, 7);
  const u16x8 colour{0xffff, 0xffff, 0xffff, 0, 0xffff, 0xffff, 0xffff, 0};
  return two * ((alpha & colour) | u16x8{0, 0, 0, 1, 0, 0, 0, 1});
}
// N pixels (4, or 1 at a row's end) of a source row, premultiplied.
template <int N>
inline void premultiplied_pixels(const std::uint8_t* at, u32x4 (&p)[N]) {
  if constexpr (N == 4) {
    u8x16 bytes;
    std::memcpy(&bytes, at, 16);
    const u16x8 lo = premultiplied(widen_low(bytes)), hi = premultiplied(widen_high(bytes));
    p[0] = widen_low(lo), p[1] = widen_high(lo), p[2] = widen_low(hi), p[3] = widen_high(hi);
  } else {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    p[0] = widen_low(premultiplied(widen_low(reinterpret_cast<u8x16>(u32x4{word, 0, 0, 0}))));
  }
}

// The source rows one view row reads, with their weights.
struct ViewRow {
  std::vector<const std::uint8_t*> inside;  // rows wholly inside, each of weight `whole`
  std::vector<std::pair<const std::uint8_t*, std::uint32_t>> cut;
  // The last row when the next view row starts with it too: its weight here
  // and there, so that it is read once for both.
  const std::uint8_t* shared = nullptr;
  std::uint32_t weight = 0, next_weight = 0;
};

// The sums of columns i to i + N − 1 over a view row's source rows, each row
// weighted, added up along the row into `running` and kept as `prefix`, so
// that a run of columns is one difference. With `carried`, next_cut holds the
// share of the row this view row shares with the one before; it is replaced
// by the share of the row shared with the next.
template <typename Lanes, int N>
inline void sum_columns(const ViewRow& rows, std::uint32_t whole, std::size_t i, bool carried, Lanes& running,
                        Lanes* prefix, Lanes* next_cut) {
  using Lane = decltype(Lanes{}[0] + 0);
  Lanes inside[N] = {}, sum[N] = {};
  u32x4 p[N];
  bool opaque = false;
  // Opaque pixels premultiply to 255 × their bytes: over the rows wholly
  // inside, those are summed as they are, 16 bits a lane, and scaled once.
  if constexpr (N == 4) {
    if (rows.inside.size() <= 257) {
      u8x16 alpha = ~u8x16{};
      u16x8 lo{}, hi{};
      for (const std::uint8_t* row : rows.inside) {
        u8x16 bytes;
        std::memcpy(&bytes, row + i * 4, 16);
        alpha &= bytes;
        lo += widen_low(bytes);
        hi += widen_high(bytes);
      }
      const u32x4 alphas = reinterpret_cast<u32x4>(alpha) >> 24;
      opaque = (alphas[0] & alphas[1] & alphas[2] & alphas[3]) == 255;
      if (opaque) {
        // The alpha lane is the alpha's own sum.
        const Lanes factor{255, 255, 255, 1};
        inside[0] = __builtin_convertvector(widen_low(lo), Lanes) * factor;
        inside[1] = __builtin_convertvector(widen_high(lo), Lanes) * factor;
        inside[2] = __builtin_convertvector(widen_low(hi), Lanes) * factor;
        inside[3] = __builtin_convertvector(widen_high(hi), Lanes) * factor;
      }
    }
  }
  if (!opaque) {
    for (const std::uint8_t* row : rows.inside) {
      premultiplied_pixels<N>(row + i * 4, p);
      for (int n = 0; n < N; ++n) inside[n] += __builtin_convertvector(p[n], Lanes);
    }
  }
  for (const auto& [row, weight] : rows.cut) {
    premultiplied_pixels<N>(row + i * 4, p);
    for (int n = 0; n < N; ++n) sum[n] += __builtin_convertvector(p[n], Lanes) * Lane(weight);
  }
  if (carried)
    for (int n = 0; n < N; ++n) sum[n] += next_cut[i + n];
  if (rows.shared) {
    premultiplied_pixels<N>(rows.shared + i * 4, p);
    for (int n = 0; n < N; ++n) {
      sum[n] += __builtin_convertvector(p[n], Lanes) * Lane(rows.weight);
      next_cut[i + n] = __builtin_convertvector(p[n], Lanes) * Lane(rows.next_weight);
    }
  }
  for (int n = 0; n < N; ++n) {
    running += inside[n] * Lane(whole) + sum[n];
    prefix[i + n + 1] = running;
  }
}

// Lanes is u32x4 when no run of columns a view pixel reads sums past 32 bits
// (the running sums wrap, their differences stay exact), else u64x4.
template <typename Lanes>
void draw_area(std::span<const std::uint8_t> source, Rect source_rect, std::span<std::uint8_t> destination,
               Rect destination_rect, Rect area, const Taps& columns, const Taps& rows, Rect needed,
               std::uint64_t total, std::int32_t cell) {
  const std::size_t width = std::size_t(needed.width);
  const std::size_t source_stride = std::size_t(source_rect.width) * 4;
  const std::size_t dest_stride = std::size_t(destination_rect.width) * 4;
  const auto row_of = [&](std::int32_t j) {
    return source.data() + std::size_t(j - source_rect.y) * source_stride + std::size_t(needed.x - source_rect.x) * 4;
  };
  // Per image column of the needed rect: the sum of the columns before it
  // over the view row's source rows, and the share of the row shared with
  // the next view row.
  std::vector<Lanes> prefix(width + 1), next_cut(width);
  ViewRow view_row;
  bool carried = false;
  // Which checkerboard column each view pixel lies in, odd or even.
  std::vector<std::uint8_t> cell_column(std::size_t(area.width));
  for (std::int32_t u = 0; u < area.width; ++u) cell_column[std::size_t(u)] = floor_div(area.x + u, cell) & 1;
  const double scale = 255.0 * double(total), reciprocal = 1 / (2 * scale);
  for (std::int32_t v = 0; v < area.height; ++v) {
    const Taps::Tap& t = rows.taps[std::size_t(v)];
    const Taps::Tap* next = v + 1 < area.height ? &rows.taps[std::size_t(v) + 1] : nullptr;
    view_row.inside.clear();
    view_row.cut.clear();
    view_row.shared = nullptr;
    for (std::int32_t k = carried ? 1 : 0; k < t.count; ++k) {
      const std::int32_t j = t.first + k;
      const std::uint32_t weight = k == 0 ? t.first_weight : k == t.count - 1 ? t.last_weight : rows.whole;
      if (weight == rows.whole) {
        view_row.inside.push_back(row_of(j));
      } else if (k == t.count - 1 && next && next->first == j) {
        view_row.shared = row_of(j);
        view_row.weight = weight;
        view_row.next_weight = next->first_weight;
      } else {
        view_row.cut.push_back({row_of(j), weight});
      }
    }
    Lanes running{};
    std::size_t i = 0;
    for (; i + 4 <= width; i += 4)
      sum_columns<Lanes, 4>(view_row, rows.whole, i, carried, running, prefix.data(), next_cut.data());
    for (; i < width; ++i)
      sum_columns<Lanes, 1>(view_row, rows.whole, i, carried, running, prefix.data(), next_cut.data());
    carried = view_row.shared != nullptr;

    // Over the checkerboard: (colour·a + under·(255 − a)) / 255 with the sums
    // of weight `total`, rounded half up. In doubles, which hold every sum
    // exactly: whole numbers below 2^53.
    const std::int64_t view_y = area.y + v;
    const std::uint8_t cell_row = floor_div(view_y, cell) & 1;
    std::uint8_t* out = destination.data() + std::size_t(view_y - destination_rect.y) * dest_stride +
                        std::size_t(area.x - destination_rect.x) * 4;
    for (std::int32_t u = 0; u < area.width; ++u, out += 4) {
      const Taps::Tap& c = columns.taps[std::size_t(u)];
      const Lanes* at = prefix.data() + (c.first - needed.x);
      const Lanes* last = at + c.count - 1;
      f64x4 s = __builtin_convertvector(at[1] - at[0], f64x4) * double(c.first_weight);
      if (c.count > 1)
        s += __builtin_convertvector(last[0] - at[1], f64x4) * double(columns.whole) +
             __builtin_convertvector(last[1] - last[0], f64x4) * double(c.last_weight);
      const double under = (cell_column[std::size_t(u)] ^ cell_row) != 0 ? 204 : 255;
      // floor((2n + d) / 2d) for whole numbers 2n + d below 2^53 and 2d below
      // 2^42: the product with the reciprocal is within 2^-44 of the quotient,
      // which is a whole number or at least 2^-42 below the next, so the
      // nudge of 2^-43 puts each on the right side of its whole number.
      const f64x4 q = (2 * (s + under * (scale - s[3])) + scale) * reciprocal + 0x1p-43;
      out[0] = static_cast<std::uint8_t>(std::min(255, static_cast<std::int32_t>(q[0])));
      out[1] = static_cast<std::uint8_t>(std::min(255, static_cast<std::int32_t>(q[1])));
      out[2] = static_cast<std::uint8_t>(std::min(255, static_cast<std::int32_t>(q[2])));
      out[3] = 255;
    }
  }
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
  const std::uint64_t total = std::uint64_t(image_width) * std::uint64_t(image_height);
  // The rounding in draw_area needs 2 · 255 · total below 2^42.
  if (total > (std::uint64_t{1} << 32)) throw Error("drawView: the image is too large");
  // A column's sum over a view row reaches 255 · 255 · image_height.
  std::uint64_t widest = 1;
  for (const Taps::Tap& t : columns.taps) widest = std::max<std::uint64_t>(widest, std::uint64_t(t.count));
  if (widest * std::uint64_t(image_height) * 255 * 255 <= UINT32_MAX)
    draw_area<u32x4>(source, source_rect, destination, destination_rect, area, columns, rows, needed, total, cell);
  else
    draw_area<u64x4>(source, source_rect, destination, destination_rect, area, columns, rows, needed, total, cell);
}

}  // namespace qv::pixels
