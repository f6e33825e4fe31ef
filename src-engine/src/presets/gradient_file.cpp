#include "presets/gradient_file.hpp"

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/error.hpp"
#include "presets/preset_io.hpp"
#include "psd/descriptor_codec.hpp"
#include "psd/gradient_parser.hpp"

namespace qv::presets {
namespace {

constexpr const char* kContext = "grd";
constexpr std::uint16_t kLastFlatVersion = 3;
constexpr std::uint16_t kWrittenVersion = 5;
// Bytes after each flat stop list that carry nothing we read.
constexpr std::size_t kFlatEntryTrailer = 6;

Json read_flat_list(ByteReader& r) {
  const std::uint16_t count = r.u16();
  Json gradients = Json::array();
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::string name = r.latin1(r.u8());
    ByteReader entry(r.data(), "psd-gradient", r.pos());
    gradients.push_back(psd::read_gradient_entry(entry, name));
    r.seek(entry.pos());
    r.skip(kFlatEntryTrailer);
  }
  return gradients;
}

Json read_descriptor_list(ByteReader& r) {
  const Json root = read_versioned_descriptor(r);
  const Json* items = typed_value(root, "GrdL", "VlLs");
  if (!items || !items->is_array()) r.fail("no gradient list");
  Json gradients = Json::array();
  for (const Json& item : *items) {
    const Json* gradient =
        item.is_object() && item.contains("v") ? typed_value(item["v"], "Grad", "Objc") : nullptr;
    if (!gradient) r.fail("gradient list entry without a gradient");
    gradients.push_back(*gradient);
  }
  return gradients;
}

}  // namespace

Json parse_gradient_file(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, kContext);
  r.skip(4);  // "8BGR"
  const std::uint16_t version = r.u16();
  return version <= kLastFlatVersion ? read_flat_list(r) : read_descriptor_list(r);
}

Bytes serialize_gradient_file(const Json& gradients) {
  Json items = Json::array();
  for (const Json& gradient : list_of(gradients, kContext, "gradients"))
    items.push_back(typed("Objc", {{"__name", "Gradient "}, {"classID", "Grdn"}, {"Grad", typed("Objc", gradient)}}));
  const Json root = {{"classID", "null"}, {"GrdL", typed("VlLs", std::move(items))}};
  return write_bytes([&](ByteWriter& w) {
    w.latin1("8BGR");
    w.u16(kWrittenVersion);
    write_versioned_descriptor(w, root);
  });
}

}  // namespace qv::presets
