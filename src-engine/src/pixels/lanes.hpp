#pragma once
// Lanes in SSE2 natively and in wasm SIMD alike, and the widening steps that
// take one instruction on both: bytes interleaved with zero into 16-bit
// lanes, and those into 32-bit lanes.
#include <cstdint>

namespace qv::pixels::lanes {

using u8x8 = std::uint8_t __attribute__((vector_size(8)));
using u8x16 = std::uint8_t __attribute__((vector_size(16)));
using u16x8 = std::uint16_t __attribute__((vector_size(16)));
using u32x4 = std::uint32_t __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));
using f32x4 = float __attribute__((vector_size(16)));

// The low or high half of 16 bytes as 8 16-bit lanes.
inline u16x8 widen_low(u8x16 v) {
  return reinterpret_cast<u16x8>(__builtin_shufflevector(v, u8x16{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
}
inline u16x8 widen_high(u8x16 v) {
  return reinterpret_cast<u16x8>(
      __builtin_shufflevector(v, u8x16{}, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
}

// The low or high half of 8 16-bit lanes as 4 32-bit lanes.
inline u32x4 widen_low(u16x8 v) {
  return reinterpret_cast<u32x4>(__builtin_shufflevector(v, u16x8{}, 0, 8, 1, 9, 2, 10, 3, 11));
}
inline u32x4 widen_high(u16x8 v) {
  return reinterpret_cast<u32x4>(__builtin_shufflevector(v, u16x8{}, 4, 12, 5, 13, 6, 14, 7, 15));
}

}  // namespace qv::pixels::lanes
