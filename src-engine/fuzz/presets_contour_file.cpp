#include "presets/contour_file.hpp"
#include "presets_round_trip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return qv::fuzz::check_round_trip(data, size, qv::presets::parse_contour_file, qv::presets::serialize_contour_file);
}
