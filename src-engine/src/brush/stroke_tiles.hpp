#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "core/json.hpp"
#include "geom/rect.hpp"

namespace qv::brush {

// The pixels of a paint stroke that was given no buffer: tiles of kSide ×
// kSide pixels laid from the stroke rect's corner (those on its right and
// bottom edges cut to it), each made transparent when a dab first covers
// it. A stroke across a large picture costs the tiles it paints, not its rect.
class StrokeTiles {
 public:
  static constexpr std::int32_t kSide = 128;

  explicit StrokeTiles(Rect rect);
  ~StrokeTiles();
  StrokeTiles(StrokeTiles&&) = default;
  StrokeTiles& operator=(StrokeTiles&&) = default;
  // Whole tiles a stroke gives back are kept for the next strokes, up to this
  // many bytes: memory the engine already had, cleared, costs less than new.
  static constexpr std::size_t kPoolBytes = std::size_t{64} << 20;

  const Rect& rect() const { return rect_; }
  // The tiles that `r` touches: columns [c0, c1) and rows [r0, r1); all empty
  // when r misses the rect.
  struct Span {
    std::int32_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  };
  Span span(Rect r) const;
  Rect tile_rect(std::int32_t column, std::int32_t row) const;
  // The tile's pixels over tile_rect, or an empty span when nothing was painted there.
  std::span<std::uint8_t> tile(std::int32_t column, std::int32_t row);
  std::span<const std::uint8_t> tile(std::int32_t column, std::int32_t row) const;
  // The tile's pixels, made transparent first when there were none.
  std::span<std::uint8_t> make(std::int32_t column, std::int32_t row);

  // Writes every painted tile into `out`, laid over the rect; pixels of
  // tiles never painted are left as they are.
  void copy_into(std::span<std::uint8_t> out) const;
  // The rects of the painted tiles that `r` touches, cut to r, row by row.
  std::vector<Rect> painted(Rect r) const;
  // The pixel bytes the tiles hold.
  std::size_t byte_length() const { return bytes_; }

 private:
  std::size_t index(std::int32_t column, std::int32_t row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
  }

  Rect rect_;
  std::int32_t columns_ = 0, rows_ = 0;
  std::vector<Bytes> tiles_;
  std::size_t bytes_ = 0;
};

}  // namespace qv::brush
