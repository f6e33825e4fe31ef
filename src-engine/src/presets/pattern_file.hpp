#pragma once
#include <cstdint>
#include <span>

#include "core/json.hpp"

// Pattern libraries (.pat): "8BPT", a 16-bit version, a 32-bit count, then the
// pattern records back to back, without size prefixes or padding.
namespace qv::presets {

// The patterns {name, id, pixelData} in file order. A record of an unknown
// version is alerted by the pattern codec; as the records after it cannot be
// found, reading stops there with the patterns before it.
Json parse_pattern_file(std::span<const std::uint8_t> bytes);
// A version-1 file; every pattern written as an RGB record.
Bytes serialize_pattern_file(const Json& patterns);

}  // namespace qv::presets
