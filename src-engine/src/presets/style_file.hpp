#pragma once
#include <cstdint>
#include <span>

#include "core/json.hpp"

// Style libraries (.asl): a 16-bit value, "8BSL", a 16-bit version, a block of
// length-prefixed pattern entries, then the style entries, each two
// descriptors (style info, style effects) behind a 32-bit entry length.
namespace qv::presets {

// {patterns, layerStyles: [{styleInfo, styleEffects}]}. Errors say "asl: ...",
// or come from the pattern and descriptor codecs.
Json parse_style_file(std::span<const std::uint8_t> bytes);
// A version-3 file of {patterns, layerStyles}; the caller's effects are not changed.
Bytes serialize_style_file(const Json& bundle);

// A style entry as read: its layer effects (styleEffects.Lefx) get
// masterFXSwitch true when they lack it and are normalised for reading.
Json style_entry_as_read(Json style_info, Json style_effects);
// The effects descriptor as written: a copy with Lefx normalised for writing.
Json style_effects_for_writing(const Json& style_effects);

}  // namespace qv::presets
