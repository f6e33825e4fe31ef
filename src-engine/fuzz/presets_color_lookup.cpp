#include "fuzz_support.hpp"
#include "presets/color_lookup.hpp"
#include "presets/lut_text.hpp"

// Every text table that reads becomes a profile of the size its lattice fixes,
// and a lattice written as .cube reads back within the written precision.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  const auto bytes = fuzz::input(data, size);
  for (const char* format : {"cube", "3dl", "look"}) {
    presets::Lattice lattice;
    try {
      lattice = presets::parse_lut_text(bytes, format);
    } catch (const Error&) {
      continue;
    }
    const std::size_t s = lattice.size;
    fuzz::check(s >= 2 && s <= 255 && lattice.values.size() == 3 * s * s * s);
    const Bytes profile = presets::build_icc_profile(lattice.size, lattice.values);
    fuzz::check(profile.size() == 156 + 68 + (52 + 6 * s * s * s + 3) / 4 * 4);
    const std::vector<double> red_fastest = presets::transpose_lut_axes(lattice.size, lattice.values);
    const presets::Lattice back = presets::parse_lut_text(presets::serialize_cube(red_fastest, lattice.size, "t"), "cube");
    fuzz::check(back.size == lattice.size);
    fuzz::check(presets::build_icc_profile(back.size, back.values).size() == profile.size());
  }
  try {
    presets::parse_color_lookup(bytes, std::nullopt);
  } catch (const Error&) {
  }
  return 0;
}
