#include "psd/swatch_color_codec.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/error.hpp"
#include "pixels/color_math.hpp"

namespace qv::psd {
namespace {

constexpr const char* kContext = "psd-swatch";

Json rgb_json(double r, double g, double b) { return {{"h", r}, {"l", g}, {"O", b}}; }

double channel_of(const Json& colour, const char* key) {
  const Json& v = field_of(colour, key, kContext);
  if (!v.is_number()) throw Error(std::string(kContext) + ": " + key + " is not a number");
  return v.get<double>();
}

}  // namespace

Json read_swatch_color(ByteReader& r) {
  const std::uint16_t space = r.u16();
  const double w = r.u16(), x = r.u16(), y = r.u16(), z = r.u16();
  constexpr double full = 65535;
  switch (space) {
    case 0:
      return rgb_json(w * 255 / full, x * 255 / full, y * 255 / full);
    case 1: {
      const Rgb c = hsv_to_rgb(w / full, x / full, y / full);
      return rgb_json(c.r * 255, c.g * 255, c.b * 255);
    }
    case 2:
      // 65535 is no ink, 0 full ink.
      return rgb_json(w / full * (z / full) * 255, x / full * (z / full) * 255,
                      y / full * (z / full) * 255);
    case 7: {
      // Lightness 0 to 10000, chrominance signed −12800 to 12700.
      const auto signed16 = [](double v) { return v >= 32768 ? v - 65536 : v; };
      const Rgb c = lab_to_rgb(w / 100, signed16(x) / 100, signed16(y) / 100);
      return rgb_json(c.r * 255, c.g * 255, c.b * 255);
    }
    case 8: {
      // Grey as a percentage of black, 0 to 10000.
      const double v = (1 - std::min(w, 10000.0) / 10000) * 255;
      return rgb_json(v, v, v);
    }
    default:
      r.fail("unsupported colour space " + std::to_string(space));
  }
}

void write_swatch_color(ByteWriter& w, const Json& colour) {
  const auto encode = [](double v) {
    return static_cast<std::uint16_t>(std::clamp(std::floor(v * 65535 / 255 + 0.5), 0.0, 65535.0));
  };
  const double r = channel_of(colour, "h"), g = channel_of(colour, "l"), b = channel_of(colour, "O");
  w.u16(0);
  w.u16(encode(r));
  w.u16(encode(g));
  w.u16(encode(b));
  w.u16(0);
}

Json read_swatch_color_at(std::span<const std::uint8_t> bytes, std::size_t offset) {
  ByteReader r(bytes, kContext, offset);
  return read_swatch_color(r);
}

void write_swatch_color_at(std::span<std::uint8_t> bytes, std::size_t offset, const Json& colour) {
  if (offset > bytes.size() || bytes.size() - offset < 10)
    throw Error(std::string(kContext) + ": colour record past the end of the bytes");
  const Bytes record = write_bytes([&](ByteWriter& w) { write_swatch_color(w, colour); });
  std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace qv::psd
