#include "presets/shape_block.hpp"

#include <algorithm>
#include <limits>

#include "core/geom_json.hpp"
#include "presets/preset_io.hpp"
#include "psd/path_record_codec.hpp"

namespace qv::presets {
namespace {

constexpr const char* kKnotPoints[] = {"cp1", "anchor", "anchorOut"};

// Records as the path-record reader makes them: knots carry all three points.
bool is_knot(const Json& record) {
  const auto type = record.find("type");
  if (type == record.end() || !type->is_number_integer()) return false;
  const auto t = type->get<std::int64_t>();
  return t == 1 || t == 2 || t == 4 || t == 5;
}

// Maps the knots onto the unit square by the box they span; an axis on which
// every knot lies on one line is moved to 0 and not scaled.
void normalize_shape_knots(Json& path_records) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double left = inf, top = inf, right = -inf, bottom = -inf;
  for (const Json& record : path_records) {
    if (!is_knot(record)) continue;
    for (const char* point : kKnotPoints) {
      const Json& p = record.at(point);
      const double x = p.at("x").get<double>(), y = p.at("y").get<double>();
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (left > right) return;  // no knots
  const double width = right - left, height = bottom - top;
  for (Json& record : path_records) {
    if (!is_knot(record)) continue;
    for (const char* point : kKnotPoints) {
      Json& p = record.at(point);
      const double x = p["x"].get<double>() - left, y = p["y"].get<double>() - top;
      p["x"] = width > 0 ? x / width : x;
      p["y"] = height > 0 ? y / height : y;
    }
  }
}

}  // namespace

Json read_shape_block(ByteReader& reader, const std::string& label) {
  reader.skip(4);
  const std::uint32_t length = read_length(reader, "shape block");
  const std::size_t end = reader.pos() + length;
  ByteReader block(reader.data().first(end), reader.context(), reader.pos());
  const std::string name = block.latin1(block.u8());
  const Rect bounds = block.psd_rect();
  Json records = psd::read_path_records(block, block.remaining());
  normalize_shape_knots(records);
  reader.seek(end);
  return {{"categoryName", label},
          {"shapeName", name},
          {"pathRecords", std::move(records)},
          {"boundsRect", to_json(bounds)}};
}

}  // namespace qv::presets
