#include "fuzz_support.hpp"
#include "presets/contour_file.hpp"

// Contours read back to themselves once written: their coordinates are whole.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  Json contours;
  try {
    contours = presets::parse_contour_file(fuzz::input(data, size));
  } catch (const Error&) {
    return 0;
  }
  fuzz::check(presets::parse_contour_file(presets::serialize_contour_file(contours)) == contours);
  return 0;
}
