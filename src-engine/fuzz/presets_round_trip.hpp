#pragma once
// The preset-library targets: a reader may fail only with qv::Error, and what
// it reads must write to bytes that read and write the same again.
#include <cstdio>

#include "core/json.hpp"
#include "fuzz_support.hpp"

namespace qv::fuzz {

template <typename Parse, typename Serialize>
int check_round_trip(const std::uint8_t* data, std::size_t size, Parse parse, Serialize serialize) {
  silence_notices();
  Json first;
  try {
    first = parse(input(data, size));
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
    std::fprintf(stderr, "a written file does not read back: %s\n", e.what());
    check(false);
  }
  check(serialize(second) == written);
  return 0;
}

}  // namespace qv::fuzz
