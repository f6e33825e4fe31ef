#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "bytes/reader.hpp"
#include "core/json.hpp"

namespace qv::psd {

// One stop list of the flat gradient layout: a 16-bit colour stop count (0 fails
// "psd-gradient: no color stops"), 20-byte colour stops (32-bit location, 32-bit
// midpoint, 10-byte colour record, 2 unread bytes), a 16-bit transparency stop
// count and 10-byte transparency stops (location, midpoint, 16-bit opacity 0 to
// 255). Answers the "Grdn" descriptor with `Nm`, `GrdF` "CstS", `Intr` 4096,
// `Clrs` (Clrt stops, RGBC colours 0 to 255, `Type` "UsrS") and `Trns` (TrnS
// stops, `Opct` percent = round(100 × opacity / 255)).
Json read_gradient_entry(ByteReader& reader, const std::string& name);

struct GradientRead {
  Json gradient;
  std::size_t end;
};
// [descriptor, offset after the entry] in the value model.
inline Json to_json(const GradientRead& r) { return Json::array({r.gradient, r.end}); }
GradientRead parse_gradient_entry(std::span<const std::uint8_t> bytes, std::size_t offset,
                                  const std::string& name);

}  // namespace qv::psd
