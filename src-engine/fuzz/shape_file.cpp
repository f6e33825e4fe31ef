#include "fuzz_support.hpp"
#include "presets/shape_file.hpp"

// What a shape library reads writes back stably: the first write fixes the
// coordinates to 8.24 values in the unit square, and the second repeats it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  const auto bytes = fuzz::input(data, size);
  if (size >= 4) {
    try {
      const presets::ShapeBlockRead block = presets::parse_shape_block(bytes, data[0] % 16, "fuzz");
      fuzz::check(block.end <= size);
    } catch (const Error&) {
    }
  }
  Json shapes;
  try {
    shapes = presets::parse_shape_file(bytes);
  } catch (const Error&) {
    return 0;
  }
  const Bytes once = presets::serialize_shape_file(shapes);
  fuzz::check(once.size() % 4 == 0);
  const Json again = presets::parse_shape_file(once);
  fuzz::check(again.size() == shapes.size());
  fuzz::check(presets::serialize_shape_file(again) == once);
  return 0;
}
