// Gradient libraries: a hand-picked start-up set, and further gradients
// composed from colour harmonies for the picker's extra library.
#include <cmath>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "presets/gradient_file.hpp"
#include "seed_common.hpp"
#include "seed_library.hpp"

namespace qv::seeds {
namespace {

// `at` runs from 0 to 1 along the gradient. The channels of `colour` are on the 0 to 255 scale
// that `hex` produces.
struct ColourStop {
  double at;  // 0 to 1
  Rgb colour;
};

// `at` runs from 0 to 1, and `percent` is the opacity from 0 to 100.
struct OpacityStop {
  double at;
  double percent;
};

// Splits a 0xRRGGBB value into its three bytes. For example, 0x1C1C1E gives 28, 28 and 30.
Rgb hex(std::uint32_t rgb) {
  return {static_cast<double>(rgb >> 16 & 0xFF), static_cast<double>(rgb >> 8 & 0xFF),
          static_cast<double>(rgb & 0xFF)};
}

// The "Grdn" descriptor in the form the gradient readers give: stops at
// 0 to 4096 with their midpoints in percent.
Json gradient(const std::string& name, const std::vector<ColourStop>& colours,
              const std::vector<OpacityStop>& opacities = {{0, 100}, {1, 100}}) {
  // For each colour stop, the channels are rounded, the location is scaled to 4096 and rounded,
  // and the midpoint is fixed at 50. A stop at 0.45 lands at 1843.2, which rounds to 1843.
  Json clrs = Json::array();
  for (const ColourStop& s : colours) {
    clrs.push_back(object_value({{"classID", "Clrt"},
                                 {"Clr", object_value({{"classID", "RGBC"},
                                                       {"Rd", double_value(std::round(s.colour.r))},
                                                       {"Grn", double_value(std::round(s.colour.g))},
                                                       {"Bl", double_value(std::round(s.colour.b))}})},
                                 {"Type", enum_value("Clry", "UsrS")},
                                 {"Lctn", long_value(std::lround(s.at * 4096))},
                                 {"Mdpn", long_value(50)}}));
  }
  // Opacity stops use the same 4096 scale. The default argument gives full opacity at both ends.
  Json trns = Json::array();
  for (const OpacityStop& s : opacities) {
    trns.push_back(object_value({{"classID", "TrnS"},
                                 {"Opct", percent_value(s.percent)},
                                 {"Lctn", long_value(std::lround(s.at * 4096))},
                                 {"Mdpn", long_value(50)}}));
  }
  // The smoothness under `Intr` is always 4096. Opacity is kept in its own stop list, separate
  // from colour.
  return {{"classID", "Grdn"},
          {"Nm", text_value(name)},
          {"GrdF", enum_value("GrdF", "CstS")},
          {"Intr", double_value(4096)},
          {"Clrs", list_value(std::move(clrs))},
          {"Trns", list_value(std::move(trns))}};
}

// Returns 16 gradients: 15 hand-listed ones and the generated "Spectrum". `gradient_library`
// therefore accepts only a count of 16 for the start-up set.
Json startup_gradients() {
  Json list = Json::array();
  list.push_back(gradient("Charcoal to Paper", {{0, hex(0x1C1C1E)}, {1, hex(0xF7F4EC)}}));
  // Both colour stops are the same black, so the visible change comes only from the opacity
  // dropping from 100 to 0.
  list.push_back(gradient("Fade to Clear", {{0, hex(0x000000)}, {1, hex(0x000000)}}, {{0, 100}, {1, 0}}));
  list.push_back(gradient("White Fade", {{0, hex(0xFFFFFF)}, {1, hex(0xFFFFFF)}}, {{0, 100}, {1, 0}}));
  list.push_back(gradient("Ember", {{0, hex(0x2B0A05)}, {0.45, hex(0xC8361B)}, {0.8, hex(0xF59E2E)}, {1, hex(0xFFE8A3)}}));
  list.push_back(gradient("Harbour", {{0, hex(0x0B2545)}, {0.5, hex(0x13678A)}, {1, hex(0x8DD3E0)}}));
  list.push_back(gradient("Meadow", {{0, hex(0x23471E)}, {0.55, hex(0x6BA539)}, {1, hex(0xE3EFA0)}}));
  list.push_back(gradient("Dusk", {{0, hex(0x1B1340)}, {0.4, hex(0x6B2D7A)}, {0.75, hex(0xE0607E)}, {1, hex(0xFFC48A)}}));
  list.push_back(gradient("Citrus", {{0, hex(0xF6D32D)}, {0.5, hex(0xF59B1B)}, {1, hex(0x8AC53F)}}));
  list.push_back(gradient("Glacier", {{0, hex(0xFFFFFF)}, {0.5, hex(0xBFE4F2)}, {1, hex(0x3C7FB0)}}));
  list.push_back(gradient("Rosewood", {{0, hex(0x4A1420)}, {0.6, hex(0xA8404F)}, {1, hex(0xF2C4C0)}}));
  list.push_back(gradient("Copper", {{0, hex(0x5A2E12)}, {0.3, hex(0xB66D33)}, {0.55, hex(0xF0C08A)}, {0.8, hex(0x9A5424)}, {1, hex(0x4A230D)}}));
  list.push_back(gradient("Steel", {{0, hex(0x5C6670)}, {0.35, hex(0xD9DEE3)}, {0.6, hex(0x8A949E)}, {1, hex(0xE8ECEF)}}));
  list.push_back(gradient("Lagoon", {{0, hex(0x00525E)}, {0.5, hex(0x00A3A3)}, {1, hex(0xB8F2E6)}}));
  list.push_back(gradient("Sandstone", {{0, hex(0x9C6B3C)}, {0.5, hex(0xD9A86C)}, {1, hex(0xF5DEB3)}}));
  list.push_back(gradient("Aurora", {{0, hex(0x0A1A3A)}, {0.35, hex(0x1E8C6E)}, {0.7, hex(0x7FE08A)}, {1, hex(0xB57BEA)}}));
  std::vector<ColourStop> stops;
  // Seven stops at 0, 1/6 … 1, with the hue advancing one sixth per stop at full saturation and
  // value.
  for (int i = 0; i <= 6; ++i) stops.push_back({i / 6.0, hsv(i / 6.0, 1, 1)});
  list.push_back(gradient("Spectrum", stops));
  return list;
}

// Harmonies over hues spread around the wheel: two-colour blends, three-stop
// analogues, tints fading out and metallic bands.
Json harmony_gradients(int count, std::uint64_t seed) {
  // There are 32 words. Because 32 is a multiple of 4, entries 32 apart get both the same word and
  // the same suffix, so their names repeat.
  static const char* const kWords[] = {"Amber",  "Basil",  "Cobalt", "Dune",   "Fern",   "Garnet", "Heather",
                                       "Indigo", "Jade",   "Kelp",   "Lilac",  "Moss",   "Nectar", "Ochre",
                                       "Plum",   "Quartz", "Rust",   "Sage",   "Tide",   "Umber",  "Violet",
                                       "Wheat",  "Yarrow", "Zinc",   "Birch",  "Cedar",  "Dawn",   "Flint",
                                       "Grove",  "Hazel",  "Iris",   "Juniper"};
  // `rng` only adds a small jitter of `rng.unit()` × 0.05 to each hue.
  Rng rng(seed * 7919);
  Json list = Json::array();
  for (int i = 0; i < count; ++i) {
    // Stepping by 0.618034 spreads consecutive hues around the wheel, and `fmod` folds them back
    // below 1. For example, i = 2 gives 1.236 plus jitter, which becomes about 0.236.
    const double hue = std::fmod(i * 0.618034 + rng.unit() * 0.05, 1.0);
    const std::string word = kWords[i % (sizeof kWords / sizeof *kWords)];
    // `i % 4` cycles through the kinds in order: Blend, Analogue, Tint, Sheen.
    switch (i % 4) {
      case 0:
        list.push_back(gradient(word + " Blend", {{0, hsv(hue, 0.8, 0.45)}, {1, hsv(hue + 0.12, 0.45, 0.97)}}));
        break;
      case 1:
        // The side stops sit 0.08 below and above the base hue. For a base hue near 0, the first
        // one falls below 0, and `hsv` receives that value as it is.
        list.push_back(gradient(word + " Analogue", {{0, hsv(hue - 0.08, 0.75, 0.7)},
                                                     {0.5, hsv(hue, 0.85, 0.9)},
                                                     {1, hsv(hue + 0.08, 0.6, 1)}}));
        break;
      case 2:
        // The colour is constant along the gradient. Opacity falls from 100 to 60 by location 0.7,
        // then reaches 0 at the end.
        list.push_back(gradient(word + " Tint", {{0, hsv(hue, 0.7, 0.9)}, {1, hsv(hue, 0.7, 0.9)}},
                                {{0, 100}, {0.7, 60}, {1, 0}}));
        break;
      default:
        // Value alternates dark, light, mid, light, dark across five stops at one hue, which
        // produces the banded metallic look.
        list.push_back(gradient(word + " Sheen", {{0, hsv(hue, 0.5, 0.35)},
                                                  {0.3, hsv(hue, 0.2, 0.95)},
                                                  {0.55, hsv(hue, 0.45, 0.55)},
                                                  {0.8, hsv(hue, 0.15, 0.9)},
                                                  {1, hsv(hue, 0.5, 0.4)}}));
        break;
    }
  }
  return list;
}

}  // namespace

Bytes gradient_library(bool startup, int count) {
  // The start-up branch ignores `count` when building and only checks it below. The harmony branch
  // always uses seed 2.
  Json list = startup ? startup_gradients() : harmony_gradients(count, 2);
  // In the harmony case the list length equals `count` whenever count ≥ 0. A negative count yields
  // an empty list, which fails this check.
  if (static_cast<int>(list.size()) != count) throw Error("seeds: the gradient set does not hold " + std::to_string(count));
  return presets::serialize_gradient_file(list);
}

}  // namespace qv::seeds
