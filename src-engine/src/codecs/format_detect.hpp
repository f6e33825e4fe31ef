#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv::codecs {

// The format id of a file by its content, in lower case: "png" or "jpg" for
// the raster signatures, "otf" for every font file (see fonts/sfnt_names.hpp),
// else the preset-library kind the leading bytes name (see
// presets/preset_format.hpp), else nothing. A raster signature is a
// fixed magic number and wins over the looser preset rules.
std::optional<std::string> detect_format(std::span<const std::uint8_t> bytes);

// The same from the file's first bytes (presets::kDetectionBytes of them are
// enough; more are not looked at) and its whole size, so that a large file
// need not be handed over whole to be told apart.
std::optional<std::string> detect_format_of_head(std::span<const std::uint8_t> head, double total_size);

// The raster signatures alone: "png" or "jpg", else nothing. They sit in the
// first kRasterSignatureBytes bytes, so those are all it needs.
inline constexpr std::size_t kRasterSignatureBytes = 16;
std::optional<std::string> detect_raster_format(std::span<const std::uint8_t> bytes);

}  // namespace qv::codecs
