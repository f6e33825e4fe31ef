#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace qv {

// A short text that tells byte strings apart: their length and a 64-bit
// FNV-1a hash, as "<length>:<16 hex digits>". For recognising the same file
// opened again, not for anything an attacker could choose.
std::string fingerprint(std::span<const std::uint8_t> bytes);

}  // namespace qv
