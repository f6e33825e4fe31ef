#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/error.hpp"
#include "geom/rect.hpp"

namespace qv::pixels {

// Throws qv::Error "<operation>: buffer smaller than its rect" unless a buffer of
// `size` bytes holds the rect's pixels.
inline void require_buffer(std::size_t size, const Rect& rect, std::size_t bytes_per_pixel, const char* operation) {
  if (rect.width < 0 || rect.height < 0 || size / bytes_per_pixel < static_cast<std::uint64_t>(rect.area()))
    throw Error(std::string(operation) + ": buffer smaller than its rect");
}

}  // namespace qv::pixels
