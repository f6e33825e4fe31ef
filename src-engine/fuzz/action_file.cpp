#include "fuzz_support.hpp"
#include "presets/action_file.hpp"

// Reading normalises descriptors (keys trimmed, duplicates merged); after one
// pass, writing and reading an action set must be the identity on the bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  Json sets;
  try {
    sets = presets::parse_action_file(fuzz::input(data, size));
  } catch (const Error&) {
    return 0;
  }
  fuzz::check(sets.size() == 1);
  const Bytes once = presets::serialize_action_file(sets[0]);
  const Json again = presets::parse_action_file(once);
  fuzz::check(presets::serialize_action_file(again[0]) == once);
  return 0;
}
