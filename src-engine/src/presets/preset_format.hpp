#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace qv::presets {

// The preset-library kind of a file by its leading bytes ("abr", "grd", "pat",
// "asl", "tpl", "shc", "csh", "aco", "atn", "icc"), or nothing. Where several
// signatures match, the later one in this order wins: atn, aco, asl, abr, shc,
// pat, grd, tpl, csh, icc.
std::optional<std::string> detect_preset_format(std::span<const std::uint8_t> bytes);

}  // namespace qv::presets
