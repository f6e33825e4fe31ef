#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "bytes/writer.hpp"
#include "core/json.hpp"

namespace qv::test {

// Builds a fixture from the layout: big-endian fields appended in order.
class Fixture {
 public:
  Fixture& u8(std::uint8_t v) { return put([&](ByteWriter& w) { w.u8(v); }); }
  Fixture& u16(std::uint16_t v) { return put([&](ByteWriter& w) { w.u16(v); }); }
  Fixture& i16(std::int16_t v) { return put([&](ByteWriter& w) { w.i16(v); }); }
  Fixture& u32(std::uint32_t v) { return put([&](ByteWriter& w) { w.u32(v); }); }
  Fixture& i32(std::int32_t v) { return put([&](ByteWriter& w) { w.i32(v); }); }
  Fixture& f64(double v) { return put([&](ByteWriter& w) { w.f64(v); }); }
  Fixture& ascii(std::string_view s) { return put([&](ByteWriter& w) { w.latin1(s); }); }
  Fixture& unicode(std::string_view s) { return put([&](ByteWriter& w) { w.unicode_string(s, true); }); }
  // A descriptor key: length 0 and four characters, or the length and the text.
  Fixture& key(std::string_view k) {
    if (k.size() == 4) return u32(0).ascii(k);
    return u32(static_cast<std::uint32_t>(k.size())).ascii(k);
  }
  Fixture& raw(std::initializer_list<std::uint8_t> b) {
    bytes_.insert(bytes_.end(), b);
    return *this;
  }
  Fixture& raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  Fixture& zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  std::size_t size() const { return bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }
  operator const Bytes&() const { return bytes_; }
  operator std::span<const std::uint8_t>() const { return bytes_; }

 private:
  template <typename F>
  Fixture& put(F&& f) {
    RenderBuffer b;
    ByteWriter w(b);
    f(w);
    const Bytes out = b.slice(w.pos());
    bytes_.insert(bytes_.end(), out.begin(), out.end());
    return *this;
  }
  Bytes bytes_;
};

inline Bytes read_testdata(const std::string& name, const std::string& folder = "presets") {
  const std::filesystem::path path = std::filesystem::path(QV_TESTDATA_DIR) / folder / name;
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// RGBA bytes from pixels given as {R, G, B, A}.
inline Bytes pixels_of(std::initializer_list<std::array<std::uint8_t, 4>> px) {
  Bytes out;
  for (const auto& p : px) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Json typed(const char* t, Json v) { return Json{{"t", t}, {"v", std::move(v)}}; }

}  // namespace qv::test
