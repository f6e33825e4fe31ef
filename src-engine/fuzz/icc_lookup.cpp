#include <algorithm>

#include "adjustments/lookup_table.hpp"
#include "fuzz_support.hpp"

// Any profile the colour lookup reads maps pixels without touching alpha and
// keeps every output in range, and its lattice is in range too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  fuzz::silence_notices();
  adjustments::LookupTable table;
  try {
    table = adjustments::read_lookup_table(fuzz::input(data, size));
  } catch (const Error&) {
    return 0;
  }
  const auto& g = table.grid;
  fuzz::check(table.entries.empty() ||
              (g[0] >= 2 && g[1] >= 2 && g[2] >= 2 && table.entries.size() == std::size_t{g[0]} * g[1] * g[2] * 3));
  for (const auto* curves : {&table.a_curves, &table.m_curves, &table.b_curves}) fuzz::check(curves->empty() || curves->size() == 3);
  Bytes pixels;
  for (int v = 0; v < 256; v += 15) pixels.insert(pixels.end(), {std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v * 7), std::uint8_t(v)});
  const Bytes before = pixels;
  adjustments::apply_lookup_table(table, pixels, Rect{0, 0, static_cast<std::int32_t>(pixels.size() / 4), 1});
  for (std::size_t i = 3; i < pixels.size(); i += 4) fuzz::check(pixels[i] == before[i]);
  for (double v : adjustments::sample_lookup_chain({table}, 2)) fuzz::check(v >= 0 && v <= 1);
  return 0;
}
