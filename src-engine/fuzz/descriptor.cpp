#include "fuzz_support.hpp"
#include "psd/descriptor_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  Json descriptor;
  try {
    descriptor = psd::parse_descriptor(fuzz::input(data, size), 0).descriptor;
  } catch (const Error&) {
    return 0;
  }
  // Reading normalises (keys trimmed, duplicates merged); after one pass
  // reading and writing must be the identity on the bytes.
  const Bytes once = psd::descriptor_bytes(descriptor);
  const psd::DescriptorRead again = psd::parse_descriptor(once, 0);
  fuzz::check(again.consumed == once.size());
  fuzz::check(psd::descriptor_bytes(again.descriptor) == once);
  return 0;
}
