#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qv::text {

// Strings inside the engine are UTF-8. File texts are UTF-16 big-endian or one
// byte per character (codes 0 to 255); lone surrogates read as U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);
std::u16string utf8_to_utf16(std::string_view utf8);
std::string latin1_to_utf8(std::span<const std::uint8_t> bytes);
// One byte per character: the low byte of each code point.
std::string utf8_to_latin1(std::string_view utf8);
// Decodes UTF-8, replacing malformed sequences with U+FFFD.
std::u32string utf8_to_utf32(std::string_view utf8);

}  // namespace qv::text
