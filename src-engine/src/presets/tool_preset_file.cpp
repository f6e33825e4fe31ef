#include "presets/tool_preset_file.hpp"

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "presets/preset_io.hpp"
#include "presets/shape_block.hpp"
#include "presets/style_file.hpp"
#include "psd/channel_image_codec.hpp"
#include "psd/descriptor_codec.hpp"
#include "psd/pattern_parser.hpp"
#include "psd/sample_list_codec.hpp"

namespace qv::presets {
namespace {

constexpr const char* kContext = "tpl";
constexpr std::size_t kHeaderBytes = 12;
// The unused bytes between a compact sample record's id and its bounds.
constexpr std::size_t kCompactSampleGap = 9;

std::size_t align4(std::size_t n) { return (n + 3) / 4 * 4; }

void append_all(Json& to, Json items) {
  for (Json& item : items) to.push_back(std::move(item));
}

void read_presets(ByteReader& r, Json& list) {
  const std::uint32_t count = r.u32();
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string name = r.unicode_string();
    Json descriptor = read_versioned_descriptor(r);
    list.push_back(Json::array({std::move(name), std::move(descriptor)}));
  }
}

void read_shapes(ByteReader& chunk, Json& shapes) {
  while (chunk.remaining() >= 4) {
    chunk.skip(4);
    shapes.push_back(read_shape_block(chunk, "Shape"));
  }
}

void read_styles(ByteReader& chunk, Json& styles) {
  chunk.skip(4);
  while (chunk.remaining() >= 4) {
    const std::uint32_t length = read_length(chunk, "style entry");
    const std::size_t end = chunk.pos() + length;
    ByteReader entry(chunk.data().first(end), kContext, chunk.pos());
    entry.skip(8);
    Json info = read_descriptor_at(entry);
    entry.skip(4);
    Json effects = read_descriptor_at(entry);
    styles.push_back(style_entry_as_read(std::move(info), std::move(effects)));
    chunk.seek(end);
  }
}

void write_compact_samples(ByteWriter& w, const Json& samples) {
  for (const Json& sample : list_of(samples, kContext, "samples")) {
    const Json& id = field_of(sample, "id", kContext);
    const Rect bounds = rect_from_json(field_of(sample, "boundsRect", kContext));
    const Bytes& channel = binary_of(field_of(sample, "channel", kContext), kContext);
    if (bounds.width < 0 || bounds.height < 0) throw Error("tpl: negative sample bounds");
    const SizeField record(w);
    w.pascal_string(id.is_string() ? id.get<std::string>() : std::string());
    w.pad_to(2, record.content_start());
    w.zeros(kCompactSampleGap);
    w.psd_rect(bounds);
    w.u16(8);
    w.u8(1);
    psd::write_channel(w, false, channel, static_cast<std::uint32_t>(bounds.width),
                       static_cast<std::uint32_t>(bounds.height), 1);
    record.close(w);
    w.pad_to(4, record.content_start());
  }
}

template <typename F>
void write_chunk(ByteWriter& w, const char* tag, F&& content) {
  w.latin1("8BIM");
  w.latin1(tag);
  const SizeField size(w);
  content();
  size.close(w);
  w.pad_to(4);
}

const Json& optional_list(const Json& bundle, const char* key) {
  static const Json kEmpty = Json::array();
  if (!bundle.contains(key) || bundle[key].is_null()) return kEmpty;
  return list_of(bundle[key], kContext, key);
}

}  // namespace

Json parse_tool_preset_file(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, kContext);
  r.skip(kHeaderBytes);
  Json samples = Json::array(), patterns = Json::array(), list = Json::array(),
       shapes = Json::array(), styles = Json::array();
  while (!r.at_end()) {
    r.skip(4);  // "8BIM"
    const std::string tag = r.fourcc();
    const std::uint32_t length = r.u32();
    const std::size_t start = r.pos();
    if (tag == "tptp") {
      // The declared length is not to be trusted here: files realign after the
      // last preset instead.
      read_presets(r, list);
      const std::size_t next = align4(r.pos());
      if (next >= bytes.size()) break;
      r.seek(next);
      continue;
    }
    if (tag != "tppa" && tag != "tpbd" && tag != "tpsh" && tag != "tpst")
      throw Error("Unknown tool-preset chunk tag: " + tag);
    if (length > r.remaining()) r.fail("chunk " + tag + " runs past the end of the data");
    if (tag == "tppa") {
      append_all(patterns, psd::extract_patterns(bytes, start, length));
    } else if (tag == "tpbd") {
      append_all(samples, psd::parse_sample_list(bytes, start, length, psd::kCompactSampleLayout));
    } else {
      ByteReader chunk = region_reader(bytes, start, length, kContext, "chunk " + tag);
      if (tag == "tpsh") read_shapes(chunk, shapes);
      else read_styles(chunk, styles);
    }
    r.seek(start + length);
  }
  return {{"samples", std::move(samples)},
          {"patterns", std::move(patterns)},
          {"list", std::move(list)},
          {"shapes", std::move(shapes)},
          {"layerStyles", std::move(styles)}};
}

Bytes serialize_tool_preset_file(const Json& bundle) {
  if (!bundle.is_object()) throw Error("tpl: expected a tool-preset bundle");
  const Json& patterns = optional_list(bundle, "patterns");
  const Json& samples = optional_list(bundle, "samples");
  const Json& list = optional_list(bundle, "list");
  return write_bytes([&](ByteWriter& w) {
    w.latin1("8BTP");
    w.u32(3);
    w.u32(1);
    if (!patterns.empty()) write_chunk(w, "tppa", [&] { psd::write_pattern_entries(w, patterns); });
    if (!samples.empty()) write_chunk(w, "tpbd", [&] { write_compact_samples(w, samples); });
    if (!list.empty()) {
      write_chunk(w, "tptp", [&] {
        w.u32(static_cast<std::uint32_t>(list.size()));
        for (const Json& entry : list) {
          if (!entry.is_array() || entry.size() < 2 || !entry[0].is_string())
            throw Error("tpl: a tool preset must be [name, descriptor]");
          w.unicode_string(entry[0].get<std::string>(), true);
          write_versioned_descriptor(w, entry[1]);
        }
      });
    }
  });
}

}  // namespace qv::presets
