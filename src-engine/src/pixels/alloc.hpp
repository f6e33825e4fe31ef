#pragma once
#include <cstddef>

#include "core/json.hpp"

namespace qv {

// The one allocator of pixel memory: zero-filled, length rounded up to a
// multiple of 4. When memory runs out it alerts "Not enough RAM! (need N MB)"
// and throws qv::Error "low_ram".
Bytes alloc_buffer(std::size_t byte_length);
// The same, for buffers whose exact length matters (8-bit channels).
Bytes alloc_exact(std::size_t byte_length);

}  // namespace qv
