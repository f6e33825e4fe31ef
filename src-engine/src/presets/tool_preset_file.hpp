#pragma once
#include <cstdint>
#include <span>

#include "core/json.hpp"

// Tool-preset libraries (.tpl): "8BTP", a 32-bit version and a 32-bit value,
// then chunks ("8BIM", a tag, a 32-bit content length, the content) until the
// end: "tppa" patterns, "tpbd" brush tip samples, "tptp" the presets, "tpsh"
// custom shapes and "tpst" styles.
namespace qv::presets {

// {samples, patterns, list: [[name, descriptor]...], shapes, layerStyles}.
// An unknown chunk fails "Unknown tool-preset chunk tag: " with the tag;
// other errors say "tpl: ..." or come from the record codecs.
Json parse_tool_preset_file(std::span<const std::uint8_t> bytes);
// A version-3 file of {samples, patterns, list}: each chunk only when its list
// is not empty, padded to a multiple of 4. Samples are written as the compact
// records the reader expects. Shapes and styles are not written.
Bytes serialize_tool_preset_file(const Json& bundle);

}  // namespace qv::presets
