#include "presets/action_file.hpp"
#include "presets_round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  return fuzz::check_round_trip(data, size, presets::parse_action_file,
                                [](const Json& sets) { return presets::serialize_action_file(sets.at(0)); });
}
