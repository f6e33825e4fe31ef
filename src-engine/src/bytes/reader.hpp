#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "geom/rect.hpp"

namespace qv {

// A bounds-checked big-endian cursor over hostile bytes. Every read past the end
// throws qv::Error "<context>: unexpected end of data"; nothing is ever read
// outside the span.
class ByteReader {
 public:
  ByteReader(std::span<const std::uint8_t> data, std::string_view context, std::size_t pos = 0);

  std::size_t pos() const { return pos_; }
  std::size_t size() const { return data_.size(); }
  std::size_t remaining() const { return data_.size() - pos_; }
  // Bytes between the position and `end` (0 once past it), for checks against
  // the end of a block inside the data.
  std::size_t left_before(std::size_t end) const { return pos_ < end ? end - pos_ : 0; }
  bool at_end() const { return pos_ >= data_.size(); }
  std::span<const std::uint8_t> data() const { return data_; }
  const std::string& context() const { return context_; }

  void seek(std::size_t pos);
  void skip(std::size_t n);
  // Throws unless n more bytes are there.
  void need(std::size_t n) const;

  std::uint8_t u8();
  std::uint16_t u16();
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32();
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
  std::uint64_t u64();
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  float f32();
  double f64();
  std::span<const std::uint8_t> bytes(std::size_t n);

  // n bytes, one character each (codes 0 to 255), as UTF-8.
  std::string latin1(std::size_t n);
  std::string fourcc() { return latin1(4); }
  // A 32-bit count of UTF-16 code units and the units; one final NUL is dropped.
  std::string unicode_string();
  // A length byte and that many one-byte characters, no padding.
  std::string pascal_string();
  // Four signed 32-bit values top, left, bottom, right.
  Rect psd_rect();

  [[noreturn]] void fail(std::string_view what) const;

 private:
  std::span<const std::uint8_t> data_;
  std::string context_;
  std::size_t pos_;
};

}  // namespace qv
