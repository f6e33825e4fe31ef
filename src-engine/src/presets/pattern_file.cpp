#include "presets/pattern_file.hpp"

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/error.hpp"
#include "presets/preset_io.hpp"
#include "psd/pattern_parser.hpp"

namespace qv::presets {
namespace {

constexpr const char* kContext = "pat";

}  // namespace

Json parse_pattern_file(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, kContext);
  r.skip(4 + 2);  // "8BPT" and the version
  const std::uint32_t count = r.u32();
  Json patterns = Json::array();
  // Each record consumes bytes, so a lying count ends at the end of the data.
  for (std::uint32_t i = 0; i < count; ++i) {
    ByteReader record(bytes, "psd-pattern", r.pos());
    std::optional<Json> pattern = psd::read_pattern(record);
    if (!pattern) break;
    patterns.push_back(std::move(*pattern));
    r.seek(record.pos());
  }
  return patterns;
}

Bytes serialize_pattern_file(const Json& patterns) {
  const Json& list = list_of(patterns, kContext, "patterns");
  if (list.size() > 0xFFFFFFFFu) throw Error("pat: too many patterns");
  return write_bytes([&](ByteWriter& w) {
    w.latin1("8BPT");
    w.u16(1);
    w.u32(static_cast<std::uint32_t>(list.size()));
    for (const Json& pattern : list) psd::write_pattern(w, pattern);
  });
}

}  // namespace qv::presets
