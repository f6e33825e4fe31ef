#include "fuzz_support.hpp"
#include "psd/resource_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  if (size < 1) return 0;
  const bool psb = data[0] & 1;
  psd::TaggedBlocks read;
  try {
    read = psd::read_tagged_blocks(fuzz::input(data, size), 1, size, psb);
  } catch (const Error&) {
    return 0;
  }
  fuzz::check(read.end <= size);
  const Bytes once = psd::tagged_blocks_bytes(read.blocks, psb);
  const psd::TaggedBlocks again = psd::read_tagged_blocks(once, 0, once.size(), psb);
  fuzz::check(again.end == once.size());
  fuzz::check(psd::tagged_blocks_bytes(again.blocks, psb) == once);
  return 0;
}
