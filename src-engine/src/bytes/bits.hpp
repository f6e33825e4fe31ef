#pragma once
#include <cstring>
#include <type_traits>

namespace qv {

// std::bit_cast is missing from the wasm toolchain's standard library.
template <typename To, typename From>
To bit_copy(const From& from) {
  static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<From>);
  To to;
  std::memcpy(&to, &from, sizeof(To));
  return to;
}

}  // namespace qv
