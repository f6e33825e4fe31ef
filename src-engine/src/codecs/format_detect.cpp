#include "codecs/format_detect.hpp"

#include <algorithm>
#include <array>

#include "fonts/sfnt_names.hpp"
#include "presets/preset_format.hpp"

namespace qv::codecs {
namespace {

struct Signature {
  const char* id;
  std::array<std::uint8_t, 8> bytes;
  std::size_t length;
};

constexpr Signature kRasterSignatures[] = {
    {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, 8},
    {"jpg", {0xFF, 0xD8, 0xFF}, 3},
};

}  // namespace

std::optional<std::string> detect_raster_format(std::span<const std::uint8_t> bytes) {
  for (const Signature& s : kRasterSignatures) {
    static_assert(sizeof s.bytes <= kRasterSignatureBytes);
    if (bytes.size() >= s.length && std::equal(s.bytes.begin(), s.bytes.begin() + s.length, bytes.begin()))
      return s.id;
  }
  return std::nullopt;
}

std::optional<std::string> detect_format(std::span<const std::uint8_t> bytes) {
  return detect_format_of_head(bytes, static_cast<double>(bytes.size()));
}

std::optional<std::string> detect_format_of_head(std::span<const std::uint8_t> head, double total_size) {
  // A font's table directory (at most 65,535 entries of 16 bytes) fits in the
  // bytes detection looks at, so a font tells itself apart from its head.
  static_assert(12 + 65535 * 16 <= presets::kDetectionBytes);
  const auto bytes = head.first(std::min(head.size(), presets::kDetectionBytes));
  if (std::optional<std::string> raster = detect_raster_format(bytes)) return raster;
  // A TrueType font begins 00 01 like a swatch library, so fonts go first.
  if (fonts::is_font_file(bytes)) return "otf";
  // A size smaller than the bytes handed over, or no size at all, is theirs.
  const bool sized = total_size >= static_cast<double>(head.size()) && total_size < 0x1p63;
  return presets::detect_preset_format_of_head(bytes, sized ? static_cast<std::uint64_t>(total_size) : head.size());
}

}  // namespace qv::codecs
