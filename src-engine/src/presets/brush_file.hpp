#pragma once
#include <cstdint>
#include <span>

#include "core/json.hpp"

// Brush libraries (.abr). Versions up to 2 are a list of tip entries; later
// versions are three blocks ("8BIMsamp" sample records, "8BIMpatt" pattern
// entries, "8BIMdesc" the preset descriptor), taken by position.
namespace qv::presets {

// The brush library record {samples, patterns, list} of a block-form file, or
// of a tip-list file as parse_brush_tip_list reads it. The presets are not
// validated here (the page's preset schema does that). Errors say "abr: ...",
// or come from the sample, pattern, channel and descriptor codecs.
Json parse_brush_file(std::span<const std::uint8_t> bytes);

// A tip-list file: {samples, patterns: [], list: [], tips}, one sample per
// sampled tip entry (type 2) under a new UUID and, in `tips`, what its preset
// takes from the entry: {sampledData: the sample's id, diameter: the bounds'
// width, spacing}. Entries of other types are skipped by their size.
Json parse_brush_tip_list(std::span<const std::uint8_t> bytes);

// A version-6 file with full sample records, from the record's samples,
// patterns and list. A tip holding `diameter` is written with `Dmtr` of the
// same value, the key files keep the diameter under.
Bytes serialize_brush_file(const Json& record);

}  // namespace qv::presets
