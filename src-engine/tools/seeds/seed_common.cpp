#include "seed_common.hpp"

#include <cstdio>

namespace qv::seeds {

std::string stable_uuid(std::string_view tag, std::uint64_t index) {
  // FNV-1a of the tag seeds the sequence; the index picks the draw.
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (char c : tag) h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ULL;
  Rng rng(h ^ (index * 0xD1B54A32D192ED03ULL));
  const std::uint64_t hi = rng.next(), lo = rng.next();
  std::uint8_t b[16];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
  for (int i = 0; i < 8; ++i) b[8 + i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

Rgb hsv(double hue, double s, double v) {
  const double h = (hue - std::floor(hue)) * 6.0;
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r = v, g = t, b = p;
  switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  return {255 * r, 255 * g, 255 * b};
}

Json swatch_colour(const Rgb& c) {
  return {{"h", std::round(c.r)}, {"l", std::round(c.g)}, {"O", std::round(c.b)}};
}

Rgb mix(const Rgb& a, const Rgb& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace qv::seeds
