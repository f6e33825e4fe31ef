#include "presets/swatch_exchange.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "bytes/reader.hpp"
#include "bytes/text.hpp"
#include "core/error.hpp"
#include "pixels/color_math.hpp"
#include "presets/preset_io.hpp"

namespace qv::presets {
namespace {

constexpr const char* kContext = "ase";
constexpr std::uint16_t kGroupStart = 0xC001;
constexpr std::uint16_t kColourBlock = 0x0001;

// A 16-bit count of code units (the last a NUL, not part of the name) and the units.
std::string read_name(ByteReader& r) {
  const std::uint16_t count = r.u16();
  r.need(std::size_t{count} * 2);
  std::u16string units;
  for (std::uint16_t i = 0; i < count; ++i) {
    const char16_t unit = r.u16();
    if (i + 1 < count) units.push_back(unit);
  }
  return text::utf16_to_utf8(units);
}

double channel(float v) {
  const double d = v;
  return std::isfinite(d) ? std::clamp(d * 255, 0.0, 255.0) : 0.0;
}

Json rgb(double r, double g, double b) { return {{"h", r}, {"l", g}, {"O", b}}; }

Json read_colour(ByteReader& r) {
  const std::string model = r.fourcc();
  if (model == "RGB ") {
    const float red = r.f32(), green = r.f32(), blue = r.f32();
    return rgb(channel(red), channel(green), channel(blue));
  }
  if (model == "LAB ") {
    const float l = r.f32(), a = r.f32(), b = r.f32();
    const auto finite = [](float v) { return std::isfinite(v) ? double{v} : 0.0; };
    const Rgb c = lab_to_rgb(finite(l) * 100, finite(a), finite(b));
    return rgb(c.r * 255, c.g * 255, c.b * 255);
  }
  if (model == "CMYK") {
    const float c = r.f32(), m = r.f32(), y = r.f32(), k = r.f32();
    const auto ink = [](float v) { return std::isfinite(v) ? std::clamp(double{v}, 0.0, 1.0) : 0.0; };
    const double white = 1 - ink(k);
    return rgb((1 - ink(c)) * white * 255, (1 - ink(m)) * white * 255, (1 - ink(y)) * white * 255);
  }
  if (model == "Gray") {
    const double v = channel(r.f32());
    return rgb(v, v, v);
  }
  r.fail("unsupported colour model '" + model + "'");
}

}  // namespace

SwatchColors parse_swatch_exchange(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, kContext);
  r.skip(8);  // "ASEF" and the version
  const std::uint32_t count = r.u32();
  Json colors = Json::array();
  std::string group;
  bool in_group = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint16_t type = r.u16();
    const std::uint32_t length = read_length(r, "block");
    ByteReader body = region_reader(bytes, r.pos(), length, kContext, "block");
    if (type == kGroupStart) {
      group = read_name(body);
      in_group = true;
    } else if (type == kColourBlock) {
      const std::string name = read_name(body);
      Json colour = read_colour(body);
      colors.push_back(Json::array({in_group ? group + " : " + name : name, std::move(colour)}));
    }
    r.skip(length);
  }
  return {std::move(colors), r.pos()};
}

}  // namespace qv::presets
