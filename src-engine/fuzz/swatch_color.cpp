#include <cmath>

#include "fuzz_support.hpp"
#include "psd/swatch_color_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  for (std::size_t at = 0; at + 10 <= size; at += 10) {
    Json colour;
    try {
      colour = psd::read_swatch_color_at(fuzz::input(data, size), at);
    } catch (const Error&) {
      continue;
    }
    Bytes record(10);
    psd::write_swatch_color_at(record, 0, colour);
    const Json back = psd::read_swatch_color_at(record, 0);
    for (const char* k : {"h", "l", "O"}) {
      const double v = colour[k].get<double>();
      fuzz::check(v >= 0 && v <= 255);
      fuzz::check(std::fabs(back[k].get<double>() - v) <= 0.5);
    }
  }
  return 0;
}
