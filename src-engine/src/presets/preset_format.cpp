#include "presets/preset_format.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace qv::presets {
namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool is_brush_library(std::span<const std::uint8_t> b) {
  // Tip lists: version 1 or 2, a count below 256, a first entry of type 2
  // whose size is below 2^24.
  if (b.size() >= 7 && b[0] == 0 && (b[1] == 1 || b[1] == 2) && b[2] == 0 && b[4] == 0 &&
      b[5] == 2 && b[6] == 0)
    return true;
  static constexpr std::array<std::array<std::uint8_t, 4>, 5> kBlockForms{{
      {0, 6, 0, 1}, {0, 6, 0, 2}, {0, 7, 0, 2}, {0, 9, 0, 2}, {0, 10, 0, 2}}};
  return b.size() >= 4 && std::any_of(kBlockForms.begin(), kBlockForms.end(), [&](const auto& form) {
           return std::equal(form.begin(), form.end(), b.begin());
         });
}

bool is_colour_lookup(std::span<const std::uint8_t> b, std::uint64_t total_size) {
  if (b.size() >= 4) {
    const std::uint64_t first = std::uint64_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3];
    if (first == total_size) return true;  // an ICC profile's own size field
  }
  if (starts_with(b, "#") || starts_with(b, "TITL") || starts_with(b, "LUT_")) return true;
  // A colour look in XML.
  const auto text = std::find_if(b.begin(), b.end(), [](std::uint8_t c) {
    return c != ' ' && c != '\t' && c != '\r' && c != '\n';
  });
  if (text == b.end() || *text != '<') return false;
  static constexpr std::string_view kLook = "<look>";
  return std::search(b.begin(), b.end(), kLook.begin(), kLook.end(),
                     [](std::uint8_t c, char k) { return c == static_cast<std::uint8_t>(k); }) != b.end();
}

}  // namespace

std::optional<std::string> detect_preset_format(std::span<const std::uint8_t> bytes) {
  return detect_preset_format_of_head(bytes, bytes.size());
}

std::optional<std::string> detect_preset_format_of_head(std::span<const std::uint8_t> head, std::uint64_t total_size) {
  const auto b = head.first(std::min(head.size(), kDetectionBytes));
  std::optional<std::string> id;
  if (starts_with(b, {0, 0, 0, 0x10})) id = "atn";
  if (starts_with(b, {0, 1}) || starts_with(b, {0, 2}) || starts_with(b, "ASEF")) id = "aco";
  if (starts_with(b, {0, 2}) && starts_with(b.subspan(std::min<std::size_t>(2, b.size())), "8BSL")) id = "asl";
  if (is_brush_library(b)) id = "abr";
  if (starts_with(b, "8BFS")) id = "shc";
  if (starts_with(b, "8BPT")) id = "pat";
  if (starts_with(b, "8BGR")) id = "grd";
  if (starts_with(b, "8BTP")) id = "tpl";
  if (starts_with(b, "cush")) id = "csh";
  if (is_colour_lookup(b, total_size)) id = "icc";
  return id;
}

}  // namespace qv::presets
