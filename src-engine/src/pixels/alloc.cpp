#include "pixels/alloc.hpp"

#include <limits>
#include <new>
#include <string>

#include "core/error.hpp"
#include "core/notice.hpp"

namespace qv {
namespace {

[[noreturn]] void out_of_memory(std::size_t byte_length) {
  const std::size_t mb = byte_length / (1024 * 1024) + (byte_length % (1024 * 1024) != 0);
  alert("Not enough RAM! (need " + std::to_string(mb) + " MB)");
  throw Error("low_ram");
}

}  // namespace

Bytes alloc_exact(std::size_t byte_length) {
  try {
    return Bytes(byte_length, 0);
  } catch (const std::bad_alloc&) {
    out_of_memory(byte_length);
  } catch (const std::length_error&) {
    out_of_memory(byte_length);
  }
}

Bytes alloc_buffer(std::size_t byte_length) {
  if (byte_length > std::numeric_limits<std::size_t>::max() - 3) out_of_memory(byte_length);
  return alloc_exact((byte_length + 3) / 4 * 4);
}

}  // namespace qv
