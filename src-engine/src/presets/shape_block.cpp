#include "presets/shape_block.hpp"

#include <algorithm>
#include <limits>

#include "core/geom_json.hpp"
#include "presets/preset_io.hpp"
#include "psd/path_record_codec.hpp"

namespace qv::presets {
namespace {

constexpr const char* kKnotPoints[] = {"cp1", "anchor", "anchorOut"};

bool is_knot(const Json& record) {
  const Json& type = record["type"];
  if (!type.is_number_integer()) return false;
  const auto t = type.get<std::int64_t>();
  return t == 1 || t == 2 || t == 4 || t == 5;
}

}  // namespace

void normalize_shape_knots(Json& path_records) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double left = inf, top = inf, right = -inf, bottom = -inf;
  for (const Json& record : path_records) {
    if (!is_knot(record)) continue;
    for (const char* point : kKnotPoints) {
      const double x = record[point]["x"].get<double>(), y = record[point]["y"].get<double>();
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (left > right) return;  // no knots
  const double width = right - left, height = bottom - top;
  for (Json& record : path_records) {
    if (!is_knot(record)) continue;
    for (const char* point : kKnotPoints) {
      Json& p = record[point];
      const double x = p["x"].get<double>() - left, y = p["y"].get<double>() - top;
      p["x"] = width > 0 ? x / width : x;
      p["y"] = height > 0 ? y / height : y;
    }
  }
}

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
