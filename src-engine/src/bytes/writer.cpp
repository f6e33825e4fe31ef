#include "bytes/writer.hpp"

#include "bytes/bits.hpp"
#include <cstring>
#include <limits>

#include "bytes/text.hpp"
#include "core/error.hpp"

namespace qv {

void RenderBuffer::ensure_capacity(std::size_t offset, std::size_t count) {
  if (count > std::numeric_limits<std::size_t>::max() - offset) throw Error("low_ram");
  const std::size_t needed = offset + count;
  std::size_t size = data_.size();
  if (needed <= size) return;
  while (size < needed) size = size > std::numeric_limits<std::size_t>::max() / 2 ? needed : size * 2;
  data_.resize(size, 0);
}

std::vector<std::uint8_t> RenderBuffer::slice(std::size_t end) const {
  return {data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(std::min(end, data_.size()))};
}

std::uint8_t* ByteWriter::reserve(std::size_t n) {
  buf_.ensure_capacity(pos_, n);
  std::uint8_t* p = buf_.data() + pos_;
  pos_ += n;
  return p;
}

void ByteWriter::u8(std::uint8_t v) { *reserve(1) = v; }

void ByteWriter::u16(std::uint16_t v) {
  std::uint8_t* p = reserve(2);
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

void ByteWriter::u32(std::uint32_t v) {
  std::uint8_t* p = reserve(4);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

void ByteWriter::u64(std::uint64_t v) {
  u32(static_cast<std::uint32_t>(v >> 32));
  u32(static_cast<std::uint32_t>(v));
}

void ByteWriter::f64(double v) { u64(bit_copy<std::uint64_t>(v)); }

void ByteWriter::bytes(std::span<const std::uint8_t> data) {
  if (data.empty()) return;
  std::memcpy(reserve(data.size()), data.data(), data.size());
}

void ByteWriter::zeros(std::size_t n) { std::memset(reserve(n), 0, n); }

void ByteWriter::latin1(std::string_view utf8) {
  const std::string s = text::utf8_to_latin1(utf8);
  bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

void ByteWriter::fourcc(std::string_view code) {
  std::string s = text::utf8_to_latin1(code);
  s.resize(4, ' ');
  bytes({reinterpret_cast<const std::uint8_t*>(s.data()), 4});
}

void ByteWriter::unicode_string(std::string_view utf8, bool with_nul) {
  const std::u16string units = text::utf8_to_utf16(utf8);
  u32(static_cast<std::uint32_t>(units.size() + (with_nul ? 1 : 0)));
  for (char16_t u : units) u16(u);
  if (with_nul) u16(0);
}

void ByteWriter::pascal_string(std::string_view utf8) {
  std::string s = text::utf8_to_latin1(utf8);
  if (s.size() > 255) s.resize(255);
  u8(static_cast<std::uint8_t>(s.size()));
  bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
}

void ByteWriter::psd_rect(const Rect& r) {
  i32(r.y);
  i32(r.x);
  i32(static_cast<std::int32_t>(r.bottom()));
  i32(static_cast<std::int32_t>(r.right()));
}

void ByteWriter::pad_to(std::size_t multiple, std::size_t origin) {
  const std::size_t rem = (pos_ - origin) % multiple;
  if (rem) zeros(multiple - rem);
}

void ByteWriter::patch_u32(std::size_t at, std::uint32_t v) {
  const std::size_t saved = pos_;
  pos_ = at;
  u32(v);
  pos_ = saved;
}

}  // namespace qv
