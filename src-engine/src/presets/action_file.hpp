#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "bytes/writer.hpp"
#include "core/json.hpp"

// Action-set files (.atn): a 32-bit version (16), then one set: its name,
// `expanded`, and its actions, each with its function key, colour, name and
// steps; a step is four flag bytes, its event name, the event's display name
// and, after the marker −1, the event's descriptor.
namespace qv::presets {

// [set]: {name, expanded, children: [{index, shift, commandKeyEnabled, color,
// name, expanded, children: [{expanded, enabled, dialogOptionsEnabled,
// dialogOptions, uf, eventClassName, actionDescriptor?}]}]}. An event name
// that is neither "TEXT" nor "long" fails "Unknown action step name encoding: "
// with its 4 characters; other errors say "atn: ..." or "psd-descriptor: ...".
Json parse_action_file(std::span<const std::uint8_t> bytes);
// A version-16 file of one set. The seven events the format writes as codes
// ("LqFy", "Avrg", "GEfc", "PbPl", "Fbrs", "Bokh", "LnCr") go as "long".
Bytes serialize_action_file(const Json& set);

// A 32-bit length and that many one-byte characters.
struct LengthPrefixedString {
  std::string str;
  std::size_t length;  // bytes read: 4 + the length
};
inline Json to_json(const LengthPrefixedString& r) { return {{"str", r.str}, {"length", r.length}}; }
LengthPrefixedString read_length_prefixed_string(std::span<const std::uint8_t> bytes, std::size_t offset);
// One byte per character, the low byte of its code.
Bytes length_prefixed_string_bytes(const std::string& text);

}  // namespace qv::presets
