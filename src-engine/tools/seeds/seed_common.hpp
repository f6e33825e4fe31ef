#pragma once
// What the seed library builders share: a seeded random sequence (so every
// build writes the same bytes), stable identifiers, descriptor values and
// colour helpers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qv::seeds {

// splitmix64: small, fast and the same on every machine.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

// A version-4-shaped UUID (36 characters, lower-case hex) drawn from the tag
// and the index, so a preset keeps its identifier from one build to the next.
std::string stable_uuid(std::string_view tag, std::uint64_t index);

// Descriptor values {t, v}.
inline Json text_value(std::string v) { return {{"t", "TEXT"}, {"v", std::move(v)}}; }
inline Json bool_value(bool v) { return {{"t", "bool"}, {"v", v}}; }
inline Json long_value(std::int64_t v) { return {{"t", "long"}, {"v", v}}; }
inline Json double_value(double v) { return {{"t", "doub"}, {"v", v}}; }
inline Json unit_value(const char* unit, double v) { return {{"t", "UntF"}, {"v", {{"type", unit}, {"val", v}}}}; }
inline Json percent_value(double v) { return unit_value("#Prc", v); }
inline Json enum_value(const char* type, const char* value) { return {{"t", "enum"}, {"v", {{type, value}}}}; }
inline Json object_value(Json descriptor) { return {{"t", "Objc"}, {"v", std::move(descriptor)}}; }
inline Json list_value(Json items) { return {{"t", "VlLs"}, {"v", std::move(items)}}; }

struct Rgb {
  double r = 0, g = 0, b = 0;  // 0 to 255
};

inline double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
inline std::uint8_t to_byte(double v01) { return static_cast<std::uint8_t>(std::lround(clamp01(v01) * 255.0)); }

// Hue in turns (any value), saturation and value 0 to 1.
Rgb hsv(double hue, double saturation, double value);
// Colours as the swatch and gradient codecs hold them: {h, l, O} from 0 to 255.
Json swatch_colour(const Rgb& c);
Rgb mix(const Rgb& a, const Rgb& b, double t);

}  // namespace qv::seeds
