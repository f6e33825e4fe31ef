#include "fuzz_support.hpp"
#include "psd/sample_list_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  if (size < 1) return 0;
  // The first byte picks the record layout.
  const int layout = data[0] & 1 ? psd::kCompactSampleLayout : 2;
  Json samples;
  try {
    samples = psd::parse_sample_list(fuzz::input(data, size), 1, size - 1, layout);
  } catch (const Error&) {
    return 0;
  }
  const Bytes written = psd::sample_list_bytes(samples);
  fuzz::check(psd::parse_sample_list(written, 0, written.size(), 2) == samples);
  return 0;
}
