#include "fuzz_support.hpp"
#include "presets/swatch_file.hpp"

// A swatch file or a swatch exchange file reads into a tree of at most one root
// folder, which writes to a file that reads back to the same tree (its colours
// now whole 16-bit RGB values) and writes to the same bytes again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  Json tree;
  try {
    tree = presets::parse_swatch_file(fuzz::input(data, size), "fuzz.aco");
  } catch (const Error&) {
    return 0;
  }
  fuzz::check(tree.size() <= 1);
  Bytes once;
  try {
    once = presets::serialize_swatch_tree(tree);
  } catch (const Error&) {
    return 0;  // more colours than the blocks can count
  }
  Json again = presets::parse_swatch_file(once, "fuzz.aco");
  fuzz::check(again.size() == tree.size());
  fuzz::check(presets::serialize_swatch_tree(again) == once);
  fuzz::check(presets::parse_swatch_file(once, "fuzz.aco") == again);
  return 0;
}
