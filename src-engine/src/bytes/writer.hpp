#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "geom/rect.hpp"

namespace qv {

// A growable byte buffer: starts at 16 zero bytes and doubles until a write fits.
class RenderBuffer {
 public:
  RenderBuffer() : data_(16, 0) {}

  void ensure_capacity(std::size_t offset, std::size_t count);
  std::uint8_t* data() { return data_.data(); }
  const std::uint8_t* data() const { return data_.data(); }
  std::size_t capacity() const { return data_.size(); }
  // The bytes before `end`, copied.
  std::vector<std::uint8_t> slice(std::size_t end) const;

 private:
  std::vector<std::uint8_t> data_;
};

// A big-endian cursor that writes into a RenderBuffer at absolute positions.
class ByteWriter {
 public:
  explicit ByteWriter(RenderBuffer& buffer, std::size_t pos = 0) : buf_(buffer), pos_(pos) {}

  std::size_t pos() const { return pos_; }
  void seek(std::size_t pos) { pos_ = pos; }

  void u8(std::uint8_t v);
  void u16(std::uint16_t v);
  void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
  void u32(std::uint32_t v);
  void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
  void u64(std::uint64_t v);
  void f64(double v);
  void bytes(std::span<const std::uint8_t> data);
  void zeros(std::size_t n);
  // One byte per character (the low byte of each code point).
  void latin1(std::string_view utf8);
  // Exactly four one-byte characters, blanks appended to short codes.
  void fourcc(std::string_view code);
  // A 32-bit count and the UTF-16 code units; with_nul appends and counts one NUL.
  void unicode_string(std::string_view utf8, bool with_nul);
  // A length byte and the characters (at most 255, the rest dropped).
  void pascal_string(std::string_view utf8);
  // top = y, left = x, bottom = y + height, right = x + width.
  void psd_rect(const Rect& r);
  // Zero bytes until (pos - origin) is a multiple of `multiple`.
  void pad_to(std::size_t multiple, std::size_t origin = 0);
  // Overwrites four bytes written earlier (a length placeholder).
  void patch_u32(std::size_t at, std::uint32_t v);

 private:
  std::uint8_t* reserve(std::size_t n);
  RenderBuffer& buf_;
  std::size_t pos_;
};

// Runs `write` against a fresh buffer and returns exactly the bytes written.
template <typename F>
std::vector<std::uint8_t> write_bytes(F&& write) {
  RenderBuffer buffer;
  ByteWriter w(buffer);
  write(w);
  return buffer.slice(w.pos());
}

}  // namespace qv
