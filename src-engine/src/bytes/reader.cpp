#include "bytes/reader.hpp"

#include "bytes/bits.hpp"
#include <cstring>
#include <limits>

#include "bytes/text.hpp"
#include "core/error.hpp"

namespace qv {

ByteReader::ByteReader(std::span<const std::uint8_t> data, std::string_view context,
                       std::size_t pos)
    : data_(data), context_(context), pos_(0) {
  seek(pos);
}

void ByteReader::fail(std::string_view what) const {
  throw Error(context_ + ": " + std::string(what));
}

void ByteReader::need(std::size_t n) const {
  if (n > remaining()) fail("unexpected end of data");
}

void ByteReader::seek(std::size_t pos) {
  if (pos > data_.size()) fail("unexpected end of data");
  pos_ = pos;
}

void ByteReader::skip(std::size_t n) {
  need(n);
  pos_ += n;
}

std::uint8_t ByteReader::u8() {
  need(1);
  return data_[pos_++];
}

std::uint16_t ByteReader::u16() {
  need(2);
  const std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
  pos_ += 2;
  return v;
}

std::uint32_t ByteReader::u32() {
  need(4);
  const std::uint8_t* p = data_.data() + pos_;
  pos_ += 4;
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint64_t ByteReader::u64() {
  const std::uint64_t hi = u32();
  return hi << 32 | u32();
}

float ByteReader::f32() { return bit_copy<float>(u32()); }
double ByteReader::f64() { return bit_copy<double>(u64()); }

std::span<const std::uint8_t> ByteReader::bytes(std::size_t n) {
  need(n);
  auto out = data_.subspan(pos_, n);
  pos_ += n;
  return out;
}

std::string ByteReader::latin1(std::size_t n) { return text::latin1_to_utf8(bytes(n)); }

std::string ByteReader::unicode_string() {
  const std::uint32_t count = u32();
  // Checked before the loop so that a lying count cannot size anything.
  if (count > remaining() / 2) fail("unexpected end of data");
  std::u16string units(count, u'\0');
  for (auto& u : units) u = u16();
  if (!units.empty() && units.back() == 0) units.pop_back();
  return text::utf16_to_utf8(units);
}

std::string ByteReader::pascal_string() { return latin1(u8()); }

Rect ByteReader::psd_rect() {
  const std::int64_t top = i32(), left = i32(), bottom = i32(), right = i32();
  const std::int64_t w = right - left, h = bottom - top;
  constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
  if (w < lo || w > hi || h < lo || h > hi) fail("rectangle out of range");
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
          static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

}  // namespace qv
