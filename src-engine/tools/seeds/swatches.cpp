// The swatch book: one top-level folder of 33 colour families, each 33 colours
// from deep to light in three strengths. Family names are our own words.
#include <cstdio>
#include <string>

#include "core/error.hpp"
#include "presets/swatch_file.hpp"
#include "seed_common.hpp"
#include "seed_library.hpp"

namespace qv::seeds {

Bytes swatch_book() {
  static const char* const kFamilies[] = {
      "Ember",  "Coral",    "Flame",  "Tangerine", "Apricot", "Marigold", "Saffron", "Mustard", "Citron",
      "Pear",   "Lime",     "Clover", "Fern",      "Pine",    "Jade",     "Mint",    "Lagoon",  "Teal",
      "Glacier", "Sky",     "Azure",  "Cobalt",    "Sapphire", "Indigo",  "Iris",    "Violet",  "Amethyst",
      "Orchid", "Fuchsia",  "Berry",  "Rose",      "Crimson", "Stone"};
  constexpr int kFamilyCount = sizeof kFamilies / sizeof *kFamilies;
  static_assert(kFamilyCount == 33);
  const double strengths[] = {0.9, 0.6, 0.3};
  Json families = Json::array();
  for (int f = 0; f < kFamilyCount; ++f) {
    const bool neutral = f == kFamilyCount - 1;
    const double hue = neutral ? 0.1 : static_cast<double>(f) / (kFamilyCount - 1);
    Json colours = Json::array();
    for (int step = 0; step < 11; ++step) {
      for (int s = 0; s < 3; ++s) {
        const double value = 0.22 + 0.078 * step;
        const double saturation = neutral ? 0.04 * s : strengths[s] * (1 - 0.35 * step / 10.0);
        char name[48];
        std::snprintf(name, sizeof name, "%s %02d", kFamilies[f], step * 3 + s + 1);
        colours.push_back(Json::array({name, swatch_colour(hsv(hue, saturation, value)), nullptr}));
      }
    }
    families.push_back(Json::array({kFamilies[f], nullptr, std::move(colours), true, stable_uuid("swatch-family", f)}));
  }
  Json roots = Json::array({Json::array({"pantone", nullptr, std::move(families), true, stable_uuid("swatch-book", 0)})});
  return presets::serialize_swatch_tree(roots);
}

}  // namespace qv::seeds
