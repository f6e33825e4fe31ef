#pragma once
// Shared by the fuzz targets: a decoder may fail only with qv::Error, and what
// it reads must write back to bytes that read and write the same again.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/error.hpp"
#include "core/notice.hpp"

namespace qv::fuzz {

inline std::span<const std::uint8_t> input(const std::uint8_t* data, std::size_t size) { return {data, size}; }

// Notices are expected on bad input; keep the output quiet.
inline void silence_notices() {
  static const bool once = [] {
    set_notice_sink([](NoticeKind, std::string_view) {});
    return true;
  }();
  (void)once;
}

inline void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace qv::fuzz
