#include "presets/swatch_file.hpp"
#include "presets_round_trip.hpp"

// Swatch files and swatch exchange files read into a tree of at most one root
// folder, so that what is written reads back as the same tree.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const auto parse = [](std::span<const std::uint8_t> bytes) {
    Json tree = presets::parse_swatch_file(bytes, "fuzz.aco");
    fuzz::check(tree.size() <= 1);
    return tree;
  };
  const auto serialize = [](const Json& tree) {
    Json copy = tree;
    return presets::serialize_swatch_tree(copy);
  };
  return fuzz::check_round_trip(data, size, parse, serialize);
}
