#pragma once
// The preset-library fuzz targets: a reader may fail only with qv::Error, and
// what it reads must write to bytes that read and write the same again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/notice.hpp"

namespace qv::fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "round trip: %s\n", what);
  std::abort();
}

template <typename Parse, typename Serialize>
int check_round_trip(const std::uint8_t* data, std::size_t size, Parse parse, Serialize serialize) {
  static const bool quiet = [] {
    set_notice_sink([](NoticeKind, std::string_view) {});
    return true;
  }();
  (void)quiet;
  Json first;
  try {
    first = parse(std::span<const std::uint8_t>(data, size));
  } catch (const Error&) {
    return 0;
  }
  // A value read may be one the writer cannot hold (a row too long for its
  // 16-bit count); past the first write every value has its written form, so
  // the second generation must reproduce the first byte for byte.
  Bytes written;
  try {
    written = serialize(first);
  } catch (const Error&) {
    return 0;
  }
  Json second;
  try {
    second = parse(written);
  } catch (const Error& e) {
    std::fprintf(stderr, "%s\n", e.what());
    fail("a written file does not read back");
  }
  if (serialize(second) != written) fail("a written file does not write back the same");
  return 0;
}

}  // namespace qv::fuzz
