#pragma once
#include <cstdint>
#include <span>

#include "presets/swatch_file.hpp"

// Swatch exchange files: "ASEF", a 32-bit version, a 32-bit block count, then
// blocks of a 16-bit type, a 32-bit body length and the body. A group start
// (0xC001) names the colours that follow ("Group : Colour"); a colour (0x0001)
// holds its name, a 4-character model and big-endian float channels. Other
// blocks, group ends among them, are skipped.
namespace qv::presets {

// The colours as [name, {h, l, O}] pairs from 0 to 255, converted from "RGB ",
// "LAB " (L 0 to 1, a and b as is), "CMYK" and "Gray" (0 black); any other
// model fails "ase: unsupported colour model ...". `end` is the offset after
// the last block.
SwatchColors parse_swatch_exchange(std::span<const std::uint8_t> bytes);

}  // namespace qv::presets
