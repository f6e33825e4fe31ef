#include "presets/contour_file.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/error.hpp"
#include "presets/preset_io.hpp"

namespace qv::presets {
namespace {

constexpr const char* kContext = "shc";
constexpr std::uint16_t kWrittenVersion = 1;
constexpr std::uint32_t kPointsOnly = 1;
constexpr std::uint32_t kPointsAndContinuity = 2;
constexpr std::uint16_t kCurveType = 2;

Json curve_point(double input, double output, bool smooth) {
  return typed("Objc", {{"classID", "CrPt"},
                        {"Hrzn", typed("doub", input)},
                        {"Vrtc", typed("doub", output)},
                        {"Cnty", typed("bool", smooth)}});
}

Json read_contour(ByteReader& r) {
  const std::uint32_t format = r.u32();
  if (format != kPointsOnly && format != kPointsAndContinuity)
    throw Error("Unknown contour entry format: " + std::to_string(format));
  std::string name = r.unicode_string();
  r.skip(2);  // curve type
  const std::uint16_t count = r.u16();
  const std::size_t continuity_bytes = format == kPointsAndContinuity ? count : 0;
  r.need(std::size_t{count} * 4 + continuity_bytes);
  const std::size_t continuity_at = r.pos() + std::size_t{count} * 4;
  Json points = Json::array();
  for (std::uint16_t i = 0; i < count; ++i) {
    const double output = r.u16();
    const double input = r.u16();
    const bool smooth = continuity_bytes == 0 || r.data()[continuity_at + i] == 1;
    points.push_back(curve_point(input, output, smooth));
  }
  r.skip(continuity_bytes);
  r.skip(8);
  return {{"classID", "ShpC"}, {"Nm", typed("TEXT", std::move(name))}, {"Crv", typed("VlLs", std::move(points))}};
}

// A point's coordinate, whatever numeric type the editor gave it.
double coordinate_of(const Json& point, const char* key) {
  const auto it = point.find(key);
  if (it == point.end() || !it->is_object() || !it->contains("v") || !(*it)["v"].is_number())
    throw Error(std::string(kContext) + ": curve point without a numeric " + key);
  return (*it)["v"].get<double>();
}

// Whole numbers in the 16-bit range; the fraction is dropped.
std::uint16_t coordinate_word(double v) {
  if (!(v > 0)) return 0;
  return static_cast<std::uint16_t>(std::min(std::trunc(v), 65535.0));
}

bool smooth_of(const Json& point) {
  const Json* v = typed_value(point, "Cnty", "bool");
  return v ? v->is_boolean() && v->get<bool>() : true;
}

void write_contour(ByteWriter& w, const Json& contour) {
  const Json* name = typed_value(contour, "Nm", "TEXT");
  const Json* curve = typed_value(contour, "Crv", "VlLs");
  if (!curve || !curve->is_array()) throw Error(std::string(kContext) + ": contour without a curve list");
  if (curve->size() > std::numeric_limits<std::uint16_t>::max())
    throw Error(std::string(kContext) + ": a contour holds at most 65535 points");
  Json points = Json::array();
  for (const Json& item : *curve) {
    if (!item.is_object() || !item.contains("v") || !item["v"].is_object())
      throw Error(std::string(kContext) + ": curve list item is not a point");
    points.push_back(item["v"]);
  }
  w.u32(kPointsAndContinuity);
  w.unicode_string(name && name->is_string() ? name->get_ref<const std::string&>() : std::string(), true);
  w.u16(kCurveType);
  w.u16(static_cast<std::uint16_t>(points.size()));
  for (const Json& p : points) {
    w.u16(coordinate_word(coordinate_of(p, "Vrtc")));
    w.u16(coordinate_word(coordinate_of(p, "Hrzn")));
  }
  for (const Json& p : points) w.u8(smooth_of(p) ? 1 : 0);
  w.u32(0);
  w.u32(0);
}

}  // namespace

Json parse_contour_file(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, kContext);
  r.skip(6);  // "8BFS" and the version
  const std::uint32_t count = r.u32();
  Json contours = Json::array();
  for (std::uint32_t i = 0; i < count; ++i) contours.push_back(read_contour(r));
  return contours;
}

Bytes serialize_contour_file(const Json& contours) {
  const Json& list = list_of(contours, kContext, "contours");
  return write_bytes([&](ByteWriter& w) {
    w.latin1("8BFS");
    w.u16(kWrittenVersion);
    w.u32(static_cast<std::uint32_t>(list.size()));
    for (const Json& contour : list) write_contour(w, contour);
  });
}

}  // namespace qv::presets
