#include "brush/stroke_tiles.hpp"

#include <algorithm>
#include <cstring>

#include "pixels/alloc.hpp"

namespace qv::brush {
namespace {

std::int32_t tiles_over(std::int32_t length) {
  return static_cast<std::int32_t>((std::int64_t{std::max(length, 0)} + StrokeTiles::kSide - 1) / StrokeTiles::kSide);
}

constexpr std::size_t kWholeTile = std::size_t{StrokeTiles::kSide} * StrokeTiles::kSide * 4;

std::vector<Bytes>& pool() {
  static std::vector<Bytes> tiles;
  return tiles;
}

}  // namespace

StrokeTiles::StrokeTiles(Rect rect)
    : rect_(rect), columns_(tiles_over(rect.width)), rows_(tiles_over(rect.height)) {
  if (rect_.is_empty()) columns_ = rows_ = 0;
  tiles_.resize(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_));
}

StrokeTiles::~StrokeTiles() {
  std::vector<Bytes>& kept = pool();
  for (Bytes& t : tiles_)
    if (t.size() == kWholeTile && kept.size() * kWholeTile < kPoolBytes) kept.push_back(std::move(t));
}

StrokeTiles::Span StrokeTiles::span(Rect r) const {
  const Rect in = r.intersect(rect_);
  if (in.is_empty()) return {};
  const std::int64_t x0 = std::int64_t{in.x} - rect_.x, y0 = std::int64_t{in.y} - rect_.y;
  return {static_cast<std::int32_t>(x0 / kSide), static_cast<std::int32_t>((x0 + in.width - 1) / kSide + 1),
          static_cast<std::int32_t>(y0 / kSide), static_cast<std::int32_t>((y0 + in.height - 1) / kSide + 1)};
}

Rect StrokeTiles::tile_rect(std::int32_t column, std::int32_t row) const {
  const std::int32_t x = column * kSide, y = row * kSide;
  return {rect_.x + x, rect_.y + y, std::min(kSide, rect_.width - x), std::min(kSide, rect_.height - y)};
}

std::span<std::uint8_t> StrokeTiles::tile(std::int32_t column, std::int32_t row) { return tiles_[index(column, row)]; }

std::span<const std::uint8_t> StrokeTiles::tile(std::int32_t column, std::int32_t row) const {
  return tiles_[index(column, row)];
}

std::span<std::uint8_t> StrokeTiles::make(std::int32_t column, std::int32_t row) {
  Bytes& t = tiles_[index(column, row)];
  if (t.empty()) {
    const auto size = static_cast<std::size_t>(tile_rect(column, row).area()) * 4;
    std::vector<Bytes>& kept = pool();
    if (size == kWholeTile && !kept.empty()) {
      t = std::move(kept.back());
      kept.pop_back();
      std::memset(t.data(), 0, t.size());
    } else {
      t = alloc_buffer(size);
    }
    bytes_ += t.size();
  }
  return t;
}

void StrokeTiles::copy_into(std::span<std::uint8_t> out) const {
  const auto stride = static_cast<std::size_t>(rect_.width) * 4;
  for (std::int32_t row = 0; row < rows_; ++row) {
    for (std::int32_t column = 0; column < columns_; ++column) {
      const Bytes& t = tiles_[index(column, row)];
      if (t.empty()) continue;
      const Rect r = tile_rect(column, row);
      const auto width = static_cast<std::size_t>(r.width) * 4;
      std::uint8_t* to = out.data() + static_cast<std::size_t>(r.y - rect_.y) * stride + static_cast<std::size_t>(r.x - rect_.x) * 4;
      for (std::int32_t y = 0; y < r.height; ++y) std::memcpy(to + y * stride, t.data() + y * width, width);
    }
  }
}

std::vector<Rect> StrokeTiles::painted(Rect r) const {
  std::vector<Rect> out;
  const Span s = span(r);
  for (std::int32_t row = s.r0; row < s.r1; ++row)
    for (std::int32_t column = s.c0; column < s.c1; ++column)
      if (!tiles_[index(column, row)].empty()) out.push_back(tile_rect(column, row).intersect(r));
  return out;
}

}  // namespace qv::brush
