#include "presets/brush_file.hpp"

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "presets/preset_io.hpp"
#include "presets/uuid.hpp"
#include "psd/channel_image_codec.hpp"
#include "psd/pattern_parser.hpp"
#include "psd/sample_list_codec.hpp"

namespace qv::presets {
namespace {

constexpr const char* kContext = "abr";
constexpr std::uint16_t kLastTipListVersion = 2;
constexpr std::uint16_t kSampledTip = 2;
constexpr std::uint16_t kWrittenVersion = 6;
constexpr std::uint16_t kWrittenSampleLayout = 2;

// One sampled tip entry's data (the reader is bounded by the entry).
void read_sampled_tip(ByteReader& r, std::uint16_t version, Json& samples, Json& tips) {
  r.skip(4);
  const std::uint16_t spacing = r.u16();
  if (version == 2) r.unicode_string();  // the tip's name, not kept
  r.skip(1 + 8);  // antialiasing, bounds as 16-bit values
  const Rect bounds = r.psd_rect();
  if (bounds.width < 0 || bounds.height < 0) r.fail("negative tip bounds");
  const int depth = r.u16();
  const int compression = r.u8();
  Bytes channel = psd::read_channel(r, false, depth, static_cast<std::uint32_t>(bounds.width),
                                    static_cast<std::uint32_t>(bounds.height), compression);
  std::string id = new_uuid_v4();
  tips.push_back({{"sampledData", id}, {"diameter", bounds.width}, {"spacing", spacing}});
  samples.push_back({{"id", std::move(id)}, {"boundsRect", to_json(bounds)}, {"channel", binary_json(std::move(channel))}});
}

struct Block {
  std::size_t start;
  std::uint32_t size;
};

Block read_block(ByteReader& r) {
  r.skip(8);  // "8BIM" and the tag, taken by position
  const std::uint32_t size = read_length(r, "block");
  const Block block{r.pos(), size};
  r.skip(size);
  return block;
}

Json read_preset_list(std::span<const std::uint8_t> bytes, const Block& block) {
  if (block.size == 0) return Json::array();
  ByteReader r = region_reader(bytes, block.start, block.size, kContext, "descriptor block");
  const Json root = read_versioned_descriptor(r);
  const Json* list = typed_value(root, "Brsh", "VlLs");
  if (!list || !list->is_array()) r.fail("the descriptor block has no Brsh list");
  return *list;
}

// A copy of the tip with `Dmtr` made equal to `diameter`: files keep the size
// under `Dmtr`, while the page paints (and edits) `diameter`.
Json tip_with_file_diameter(const Json& tip) {
  const Json& diameter = tip["diameter"];
  if (tip.contains("Dmtr")) {
    Json out = tip;
    out["Dmtr"] = diameter;
    return out;
  }
  Json out = Json::object();
  for (const auto& [key, value] : tip.items()) {
    if (key == "diameter") out["Dmtr"] = diameter;
    out[key] = value;
  }
  return out;
}

Json entry_for_writing(const Json& entry) {
  if (!entry.is_object()) return entry;
  const Json* preset = entry.contains("v") ? &entry["v"] : nullptr;
  const Json* tip = preset ? typed_value(*preset, "Brsh", "Objc") : nullptr;
  if (!tip || !tip->is_object() || !tip->contains("diameter")) return entry;
  if (tip->contains("Dmtr") && (*tip)["Dmtr"] == (*tip)["diameter"]) return entry;
  Json out = entry;
  out["v"]["Brsh"]["v"] = tip_with_file_diameter(*tip);
  return out;
}

const Json& record_list(const Json& record, const char* key) {
  static const Json kEmpty = Json::array();
  if (!record.contains(key) || record[key].is_null()) return kEmpty;
  return list_of(record[key], kContext, key);
}

}  // namespace

Json parse_brush_tip_list(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, kContext);
  const std::uint16_t version = r.u16();
  const std::uint16_t count = r.u16();
  Json samples = Json::array(), tips = Json::array();
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint16_t type = r.u16();
    const std::uint32_t size = read_length(r, "tip entry");
    if (type == kSampledTip) {
      ByteReader entry = region_reader(bytes, r.pos(), size, kContext, "tip entry");
      read_sampled_tip(entry, version, samples, tips);
    }
    // The declared size rules, whatever the entry held.
    r.skip(size);
  }
  return {{"samples", std::move(samples)},
          {"patterns", Json::array()},
          {"list", Json::array()},
          {"tips", std::move(tips)}};
}

Json parse_brush_file(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, kContext);
  const std::uint16_t version = r.u16();
  if (version <= kLastTipListVersion) return parse_brush_tip_list(bytes);
  const int layout = r.u16() == psd::kCompactSampleLayout ? psd::kCompactSampleLayout : 2;
  const Block samples = read_block(r);
  const Block patterns = read_block(r);
  const Block descriptor = read_block(r);
  // Anything after the third block (a "phry" block) carries nothing we keep.
  return {{"samples", psd::parse_sample_list(bytes, samples.start, samples.size, layout)},
          {"patterns", psd::extract_patterns(bytes, patterns.start, patterns.size)},
          {"list", read_preset_list(bytes, descriptor)}};
}

Bytes serialize_brush_file(const Json& record) {
  if (!record.is_object()) throw Error("abr: expected a brush library record");
  const Json& samples = record_list(record, "samples");
  const Json& patterns = record_list(record, "patterns");
  Json list = Json::array();
  for (const Json& entry : record_list(record, "list")) list.push_back(entry_for_writing(entry));
  const Json root = {{"classID", "null"}, {"Brsh", typed("VlLs", std::move(list))}};
  return write_bytes([&](ByteWriter& w) {
    w.u16(kWrittenVersion);
    w.u16(kWrittenSampleLayout);
    const auto block = [&](const char* tag, auto&& content) {
      w.latin1(tag);
      const SizeField size(w);
      content();
      size.close(w);
    };
    block("8BIMsamp", [&] { psd::write_sample_list(w, samples); });
    block("8BIMpatt", [&] { psd::write_pattern_entries(w, patterns); });
    block("8BIMdesc", [&] { write_versioned_descriptor(w, root); });
  });
}

}  // namespace qv::presets
