#include "fuzz_support.hpp"
#include "psd/gradient_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  try {
    const psd::GradientRead read = psd::parse_gradient_entry(fuzz::input(data, size), 0, "fuzz");
    fuzz::check(read.end <= size);
  } catch (const Error&) {
  }
  return 0;
}
