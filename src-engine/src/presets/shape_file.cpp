#include "presets/shape_file.hpp"

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "presets/preset_io.hpp"
#include "presets/shape_block.hpp"
#include "psd/path_record_codec.hpp"

namespace qv::presets {
namespace {

constexpr const char* kContext = "csh";
constexpr std::uint32_t kWrittenVersion = 2;
constexpr std::uint32_t kBlockMarker = 1;

const std::string& text_field(const Json& entry, const char* key) {
  const Json& v = field_of(entry, key, kContext);
  if (!v.is_string()) throw Error(std::string(kContext) + ": " + key + " is not a text");
  return v.get_ref<const std::string&>();
}

// The label's code units, NUL included, fill a multiple of 4 bytes.
void write_label(ByteWriter& w, const std::string& label) {
  const std::size_t start = w.pos();
  w.unicode_string(label, true);
  w.pad_to(4, start);
}

void write_shape(ByteWriter& w, const Json& entry) {
  if (!entry.is_object()) throw Error(std::string(kContext) + ": a shape entry must be an object");
  write_label(w, text_field(entry, "categoryName"));
  w.u32(kBlockMarker);
  const SizeField block(w);
  w.pascal_string(text_field(entry, "shapeName"));
  w.psd_rect(rect_from_json(field_of(entry, "boundsRect", kContext)));
  psd::write_path_records(w, field_of(entry, "pathRecords", kContext));
  w.pad_to(4, block.content_start());
  block.close(w);
}

}  // namespace

Json parse_shape_file(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, kContext);
  r.skip(8);  // "cush" and the version
  const std::uint32_t count = r.u32();
  Json shapes = Json::array();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t label_at = r.pos();
    const std::uint32_t units = r.u32();
    r.seek(label_at);
    const std::string label = r.unicode_string();
    if (units % 2) r.skip(2);
    shapes.push_back(read_shape_block(r, label));
  }
  return shapes;
}

Bytes serialize_shape_file(const Json& shapes) {
  const Json& list = list_of(shapes, kContext, "shape entries");
  return write_bytes([&](ByteWriter& w) {
    w.latin1("cush");
    w.u32(kWrittenVersion);
    w.u32(static_cast<std::uint32_t>(list.size()));
    for (const Json& entry : list) write_shape(w, entry);
  });
}

ShapeBlockRead parse_shape_block(std::span<const std::uint8_t> bytes, std::size_t offset,
                                 const std::string& label) {
  ByteReader r(bytes, kContext, 0);
  r.seek(offset);
  Json entry = read_shape_block(r, label);
  return {std::move(entry), r.pos()};
}

}  // namespace qv::presets
