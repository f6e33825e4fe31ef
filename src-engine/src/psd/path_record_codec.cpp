#include "psd/path_record_codec.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "core/notice.hpp"

namespace qv::psd {
namespace {

constexpr const char* kContext = "psd-path";
constexpr std::size_t kRecordBytes = 26;
constexpr double kFixed = 16777216.0;  // 2^24

bool is_knot(int type) { return type == 1 || type == 2 || type == 4 || type == 5; }

double fixed_of(ByteReader& r) { return r.i32() / kFixed; }

std::int32_t to_fixed(double v) {
  const double f = std::floor(v * kFixed + 0.5);
  if (!(f >= -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  if (!(f <= 2147483647.0)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(f);
}

double number_of(const Json& record, const char* key) {
  const Json& v = field_of(record, key, kContext);
  if (!v.is_number()) throw Error(std::string(kContext) + ": " + key + " is not a number");
  return v.get<double>();
}

}  // namespace

Json read_path_records(ByteReader& r, std::size_t byte_length, double sx, double sy) {
  const std::size_t count = byte_length / kRecordBytes;
  r.need(count * kRecordBytes);
  Json records = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = r.pos();
    const int type = r.u16();
    Json rec = {{"type", type}};
    if (is_knot(type)) {
      for (const char* point : {"cp1", "anchor", "anchorOut"}) {
        const double y = fixed_of(r) * sy;
        const double x = fixed_of(r) * sx;
        rec[point] = {{"x", x}, {"y", y}};
      }
    } else if (type == 0 || type == 3) {
      rec["length"] = r.u16();
    } else if (type == 8) {
      rec["fill"] = r.u16();
    } else if (type == 7) {
      for (const char* edge : {"top", "left", "bottom", "right", "resolution"}) rec[edge] = fixed_of(r);
    }
    const auto rest = r.bytes(start + kRecordBytes - r.pos());
    if (std::any_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b != 0; })) {
      log_line("path record " + std::to_string(type) + ": unused bytes are not zero");
      rec["unused"] = Json(Bytes(rest.begin(), rest.end()));
    }
    records.push_back(std::move(rec));
  }
  return records;
}

void write_path_records(ByteWriter& w, const Json& records, double sx, double sy) {
  if (!records.is_array()) throw Error("psd-path: expected a list of path records");
  for (const Json& rec : records) {
    const double t = number_of(rec, "type");
    if (!(t >= 0 && t <= 65535)) throw Error("psd-path: bad record type");
    const int type = static_cast<int>(t);
    const std::size_t start = w.pos();
    w.u16(static_cast<std::uint16_t>(type));
    if (is_knot(type)) {
      for (const char* point : {"cp1", "anchor", "anchorOut"}) {
        const Point p = point_from_json(field_of(rec, point, kContext));
        w.i32(to_fixed(p.y / sy));
        w.i32(to_fixed(p.x / sx));
      }
    } else if (type == 0 || type == 3) {
      w.u16(static_cast<std::uint16_t>(number_of(rec, "length")));
    } else if (type == 8) {
      w.u16(static_cast<std::uint16_t>(number_of(rec, "fill")));
    } else if (type == 7) {
      for (const char* edge : {"top", "left", "bottom", "right", "resolution"})
        w.i32(to_fixed(number_of(rec, edge)));
    }
    const std::size_t rest = start + kRecordBytes - w.pos();
    std::vector<std::uint8_t> unused(rest, 0);
    if (rec.contains("unused") && rec["unused"].is_array()) {
      const Json& kept = rec["unused"];
      for (std::size_t i = 0; i < rest && i < kept.size(); ++i)
        unused[i] = kept[i].is_number() ? static_cast<std::uint8_t>(kept[i].get<double>()) : 0;
    }
    w.bytes(unused);
  }
}

Json read_path_points(std::span<const std::uint8_t> bytes, std::size_t offset,
                      std::size_t byte_length, double sx, double sy) {
  ByteReader r(bytes, kContext, offset);
  return read_path_records(r, byte_length, sx, sy);
}

Bytes path_records_bytes(const Json& records, double sx, double sy) {
  return write_bytes([&](ByteWriter& w) { write_path_records(w, records, sx, sy); });
}

std::size_t write_path_points(std::span<std::uint8_t> bytes, std::size_t offset,
                              const Json& records, double sx, double sy) {
  const Bytes out = path_records_bytes(records, sx, sy);
  if (offset > bytes.size() || bytes.size() - offset < out.size())
    throw Error("psd-path: records do not fit in the bytes");
  std::copy(out.begin(), out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return offset + out.size();
}

Json built_in_shape() {
  // Ten corners alternating between the outer and the inner radius, top first,
  // mapped onto the unit square the way shapes read from libraries are.
  constexpr double inner = 0.381966;
  Point corners[10];
  double min_x = 1, max_x = -1, min_y = 1, max_y = -1;
  for (int i = 0; i < 10; ++i) {
    const double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
    const double radius = i % 2 == 0 ? 1 : inner;
    corners[i] = {radius * std::cos(angle), radius * std::sin(angle)};
    min_x = std::min(min_x, corners[i].x), max_x = std::max(max_x, corners[i].x);
    min_y = std::min(min_y, corners[i].y), max_y = std::max(max_y, corners[i].y);
  }
  Json records = Json::array({{{"type", 6}}, {{"type", 8}, {"fill", 0}}, {{"type", 0}, {"length", 10}}});
  for (const Point& c : corners) {
    const Json p = to_json(Point{(c.x - min_x) / (max_x - min_x), (c.y - min_y) / (max_y - min_y)});
    records.push_back({{"type", 2}, {"cp1", p}, {"anchor", p}, {"anchorOut", p}});
  }
  return {{"categoryName", "Star"},
          {"shapeName", "c3f1e0a2-5b7d-4e8c-9a61-2f4b8d0e7c15"},
          {"pathRecords", std::move(records)},
          {"boundsRect", to_json(Rect{0, 0, 100, 100})}};
}

}  // namespace qv::psd
