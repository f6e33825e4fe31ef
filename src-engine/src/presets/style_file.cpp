#include "presets/style_file.hpp"

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/error.hpp"
#include "presets/preset_io.hpp"
#include "psd/descriptor_codec.hpp"
#include "psd/layer_effects.hpp"
#include "psd/pattern_parser.hpp"

namespace qv::presets {
namespace {

constexpr const char* kContext = "asl";

}  // namespace

Json style_entry_as_read(Json style_info, Json style_effects) {
  if (Json* effects = typed_value(style_effects, "Lefx", "Objc")) {
    if (!effects->contains("masterFXSwitch")) (*effects)["masterFXSwitch"] = typed("bool", true);
    *effects = psd::normalize_layer_effects_on_read(*effects);
  }
  return {{"styleInfo", std::move(style_info)}, {"styleEffects", std::move(style_effects)}};
}

Json style_effects_for_writing(const Json& style_effects) {
  Json out = style_effects;
  if (Json* effects = typed_value(out, "Lefx", "Objc")) *effects = psd::normalize_layer_effects_on_write(*effects);
  return out;
}

Json parse_style_file(std::span<const std::uint8_t> bytes) {
  ByteReader r(bytes, kContext);
  r.skip(2 + 4 + 2);  // 2, "8BSL", the version
  const std::uint32_t pattern_bytes = read_length(r, "pattern block");
  Json patterns = psd::extract_patterns(bytes, r.pos(), pattern_bytes);
  r.skip(pattern_bytes);

  const std::uint32_t count = r.u32();
  Json styles = Json::array();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t length = read_length(r, "style entry");
    const std::size_t end = r.pos() + length;
    ByteReader entry = region_reader(bytes, r.pos(), length, kContext, "style entry");
    Json info = read_versioned_descriptor(entry);
    Json effects = read_versioned_descriptor(entry);
    styles.push_back(style_entry_as_read(std::move(info), std::move(effects)));
    // The declared length rules, whatever the descriptors used.
    r.seek(end);
  }
  return {{"patterns", std::move(patterns)}, {"layerStyles", std::move(styles)}};
}

Bytes serialize_style_file(const Json& bundle) {
  static const Json kNoPatterns = Json::array();
  const Json& patterns = bundle.is_object() && bundle.contains("patterns") ? bundle["patterns"] : kNoPatterns;
  const Json& styles = list_of(field_of(bundle, "layerStyles", kContext), kContext, "styles");
  return write_bytes([&](ByteWriter& w) {
    w.u16(2);
    w.latin1("8BSL");
    w.u16(3);
    const SizeField pattern_block(w);
    psd::write_pattern_entries(w, patterns);
    pattern_block.close(w);
    w.u32(static_cast<std::uint32_t>(styles.size()));
    for (const Json& style : styles) {
      const SizeField entry(w);
      write_versioned_descriptor(w, field_of(style, "styleInfo", kContext));
      write_versioned_descriptor(w, style_effects_for_writing(field_of(style, "styleEffects", kContext)));
      entry.close(w);
    }
  });
}

}  // namespace qv::presets
