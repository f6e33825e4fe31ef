#include "presets/shape_file.hpp"
#include "presets_round_trip.hpp"

// Shape blocks also read on their own at an offset, as tool-preset files embed them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  if (size >= 1) {
    try {
      fuzz::check(presets::parse_shape_block(fuzz::input(data, size), data[0] % 16, "fuzz").end <= size);
    } catch (const Error&) {
    }
  }
  return fuzz::check_round_trip(data, size, presets::parse_shape_file, presets::serialize_shape_file);
}
