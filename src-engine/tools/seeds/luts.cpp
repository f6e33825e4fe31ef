// Colour lookup tables: 35 looks, each a lattice of 32 points per axis
// computed from a few grading operations, written as .cube text.
#include <cmath>
#include <functional>
#include <vector>

#include "core/error.hpp"
#include "presets/color_lookup.hpp"
#include "seed_common.hpp"
#include "seed_library.hpp"

namespace qv::seeds {
namespace {

struct Colour {
  double r, g, b;  // 0 to 1
};

using Look = std::function<Colour(Colour)>;

// These are the Rec. 709 luma weights. They sum to 1, so a grey such as (0.5, 0.5, 0.5) returns
// 0.5.
double luma(const Colour& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

// `t` is not limited to the 0 to 1 range. For example, `saturation(1.15)` uses t = 1.15 to push a
// colour further from its grey.
Colour lerp(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// An S-curve around mid grey; k = 0 is the identity.
double s_curve(double v, double k) {
  // This smoothstep keeps 0, 0.5 and 1 fixed. For example, v = 0.25 gives s = 0.15625, and with k
  // = 0.6 the result is 0.25 − 0.09375 × 0.6 = 0.19375.
  const double s = v * v * (3 - 2 * v);
  return v + (s - v) * k;
}

Colour tint_of(double hue) {
  // `hsv` returns channels from 0 to 255, and these are rescaled to the 0 to 1 range that `Colour`
  // uses.
  const Rgb c = hsv(hue, 1, 1);
  return {c.r / 255, c.g / 255, c.b / 255};
}

Look warm(double k) {
  // Red and green are raised by a share of their headroom to 1, while blue is scaled down. At k =
  // 1, a blue of 0.8 becomes 0.704.
  return [k](Colour c) { return Colour{c.r + 0.08 * k * (1 - c.r), c.g + 0.02 * k * (1 - c.g), c.b * (1 - 0.12 * k)}; };
}
Look cool(double k) {
  // This mirrors `warm`: red is scaled down, and green and blue are raised toward 1.
  return [k](Colour c) { return Colour{c.r * (1 - 0.1 * k), c.g + 0.01 * k * (1 - c.g), c.b + 0.1 * k * (1 - c.b)}; };
}
Look contrast(double k) {
  return [k](Colour c) { return Colour{s_curve(c.r, k), s_curve(c.g, k), s_curve(c.b, k)}; };
}
Look fade(double k) {
  // Blacks lifted, whites lowered a little: the matte look.
  return [k](Colour c) {
    // At k = 1, black maps to 0.09 and white to 0.09 + 0.86 = 0.95.
    const auto f = [k](double v) { return 0.09 * k + v * (1 - 0.14 * k); };
    return Colour{f(c.r), f(c.g), f(c.b)};
  };
}
Look saturation(double k) {
  return [k](Colour c) {
    const double y = luma(c);
    // k = 0 gives pure grey, k = 1 leaves the colour unchanged, and k > 1 extrapolates past the
    // original colour.
    return lerp({y, y, y}, c, k);
  };
}
Look mono(double hue, double strength) {
  return [hue, strength](Colour c) {
    const double y = luma(c);
    const Colour t = tint_of(hue);
    // The colour blends from grey toward the grey multiplied by the hue's tint, with `strength` as
    // the blend amount.
    return lerp({y, y, y}, {y * t.r, y * t.g, y * t.b}, strength);
  };
}
Look split(double shadow_hue, double highlight_hue, double k) {
  return [=](Colour c) {
    const double y = luma(c);
    const Colour s = tint_of(shadow_hue), h = tint_of(highlight_hue);
    // The shadow weight (1 − y)² is largest at black, and the highlight weight y² is largest at
    // white, each scaled by 0.18k. Centring each tint on 0.5 lets a channel move either up or
    // down.
    const double ws = (1 - y) * (1 - y) * 0.18 * k, wh = y * y * 0.18 * k;
    return Colour{c.r + (s.r - 0.5) * ws + (h.r - 0.5) * wh, c.g + (s.g - 0.5) * ws + (h.g - 0.5) * wh,
                  c.b + (s.b - 0.5) * ws + (h.b - 0.5) * wh};
  };
}
Look cross(double k) {
  return [k](Colour c) {
    // The target applies a fixed S-curve to red, a gamma of 0.9 to green, and a lifted, compressed
    // blue. `k` blends from the input toward this target.
    return lerp(c, Colour{s_curve(c.r, 0.8), std::pow(c.g, 0.9), 0.12 + c.b * 0.7}, k);
  };
}
Look exposure(double stops) {
  return [stops](Colour c) {
    const double f = std::pow(2.0, stops);
    // Black and white stay fixed. With stops = 1, f = 2, so v = 0.5 maps to 1 − 0.25 = 0.75.
    // Negative stops darken the image.
    const auto e = [f](double v) { return 1 - std::pow(1 - clamp01(v), f); };
    return Colour{e(c.r), e(c.g), e(c.b)};
  };
}

// Runs the steps in order and clamps after each one, so every step receives values from 0 to 1. A
// look not wrapped in `then` is clamped only by `quantised` at output.
Look then(std::vector<Look> steps) {
  return [steps](Colour c) {
    for (const Look& step : steps) {
      c = step(c);
      c = {clamp01(c.r), clamp01(c.g), clamp01(c.b)};
    }
    return c;
  };
}

// Steps of 1/1023: four times finer than an 8-bit pixel's step, and text that
// compresses several times better than values carried to all six decimals.
double quantised(double v) { return std::round(clamp01(v) * 1023) / 1023; }

struct NamedLook {
  const char* name;
  Look look;
};

// There are 35 entries, in the order the tables are produced. `lookup_tables` checks that count.
std::vector<NamedLook> looks() {
  return {
      {"Amber_1", warm(0.5)},
      {"Amber_2", warm(1)},
      {"Amber_3", then({warm(1.5), contrast(0.2)})},
      {"Frost_1", cool(0.5)},
      {"Frost_2", cool(1)},
      {"Frost_3", then({cool(1.5), saturation(0.85)})},
      {"Punch_1", contrast(0.3)},
      {"Punch_2", contrast(0.6)},
      {"Punch_3", then({contrast(0.9), saturation(1.15)})},
      {"Matte_1", fade(0.5)},
      {"Matte_2", fade(1)},
      {"Matte_3", then({fade(1), saturation(0.8)})},
      {"Muted_1", saturation(0.75)},
      {"Muted_2", saturation(0.5)},
      {"Muted_3", then({saturation(0.3), contrast(0.2)})},
      {"Sepia_1", mono(0.09, 0.35)},
      {"Sepia_2", then({mono(0.08, 0.6), fade(0.4)})},
      {"Mono_1", saturation(0)},
      {"Mono_2", then({saturation(0), contrast(0.5)})},
      {"Split_1", split(0.55, 0.1, 1)},
      {"Split_2", split(0.7, 0.15, 1.5)},
      {"Split_3", split(0.45, 0.9, 1.2)},
      {"Cross_1", cross(0.5)},
      {"Cross_2", cross(1)},
      {"Bleach_1", then({saturation(0.55), contrast(0.5)})},
      {"Bleach_2", then({saturation(0.35), contrast(0.8), exposure(0.2)})},
      {"Harbour_1", then({split(0.5, 0.08, 1.2), contrast(0.25)})},
      {"Harbour_2", then({split(0.5, 0.08, 2), contrast(0.4), saturation(1.1)})},
      {"Dusk_1", then({split(0.75, 0.95, 1), exposure(-0.3)})},
      {"Dusk_2", then({split(0.72, 0.05, 1.6), exposure(-0.5), contrast(0.3)})},
      {"Bright_1", exposure(0.35)},
      {"Bright_2", then({exposure(0.6), saturation(0.9)})},
      {"Night_1", then({cool(1.2), exposure(-0.8), saturation(0.6)})},
      {"Meadow_1", then({split(0.35, 0.2, 1), saturation(0.9), contrast(0.2)})},
      {"Vintage_1", then({fade(0.8), warm(0.8), contrast(0.3), saturation(0.8)})},
  };
}

}  // namespace

std::vector<LookupTable> lookup_tables() {
  constexpr std::uint32_t kSize = 32;
  std::vector<LookupTable> tables;
  // One buffer of 32³ × 3 = 98,304 values is reused for every look. Each pass overwrites all of
  // it, so no reset is needed between looks.
  std::vector<double> values(std::size_t{kSize} * kSize * kSize * 3);
  for (const NamedLook& named : looks()) {
    std::size_t i = 0;
    // Red fastest, blue slowest: the order .cube files list their points.
    for (std::uint32_t b = 0; b < kSize; ++b)
      for (std::uint32_t g = 0; g < kSize; ++g)
        for (std::uint32_t r = 0; r < kSize; ++r) {
          // Lattice index r maps to r/31, so indices 0 and 31 sit exactly at 0 and 1.
          const Colour out = named.look({r / (kSize - 1.0), g / (kSize - 1.0), b / (kSize - 1.0)});
          values[i++] = quantised(out.r);
          values[i++] = quantised(out.g);
          values[i++] = quantised(out.b);
        }
    // The look's name serves as both the table name and the title passed to the cube writer.
    tables.push_back({named.name, presets::serialize_cube(values, kSize, named.name)});
  }
  // This must match the number of entries in `looks()`.
  if (tables.size() != 35) throw Error("seeds: the lookup set must hold 35 tables");
  return tables;
}

}  // namespace qv::seeds
