#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace qv::packbits {

// Decodes from `in` until `out` is full and answers the input bytes used. A
// header of -128 is a no-op. Throws qv::Error "<context>: ..." when the input
// ends before `out` is full or a run would overflow it.
std::size_t decode(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                   const char* context);

// Appends the PackBits form of `row`: runs of three or more equal bytes (two at
// the start of a packet) as repeats, the rest as literals of at most 128.
void encode(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out);

}  // namespace qv::packbits
