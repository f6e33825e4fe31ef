#include "fuzz_support.hpp"
#include "psd/pattern_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  try {
    psd::parse_pattern(fuzz::input(data, size), 0);
  } catch (const Error&) {
  }
  Json patterns;
  try {
    patterns = psd::extract_patterns(fuzz::input(data, size), 0, size);
  } catch (const Error&) {
    return 0;
  }
  Bytes written;
  try {
    written = psd::pattern_entries_bytes(patterns);
  } catch (const Error&) {
    return 0;  // a pattern wider than a 16-bit size can hold
  }
  fuzz::check(psd::extract_patterns(written, 0, written.size()) == patterns);
  return 0;
}
