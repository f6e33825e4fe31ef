#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv::presets {

// The preset-library kind of a file by its leading bytes ("abr", "grd", "pat",
// "asl", "tpl", "shc", "csh", "aco", "atn", "icc"), or nothing. Where several
// signatures match, the later one in this order wins: atn, aco, asl, abr, shc,
// pat, grd, tpl, csh, icc. A swatch exchange file ("ASEF") is of the swatch
// kind, "aco", whose reader knows it by that signature.
std::optional<std::string> detect_preset_format(std::span<const std::uint8_t> bytes);

// The same from the file's first bytes and its whole size: every rule decides
// within the first kDetectionBytes (a colour look in XML names "<look>" there),
// and the profile rule compares the size a profile declares with `total_size`.
inline constexpr std::size_t kDetectionBytes = std::size_t{1} << 20;
std::optional<std::string> detect_preset_format_of_head(std::span<const std::uint8_t> head, std::uint64_t total_size);

}  // namespace qv::presets
