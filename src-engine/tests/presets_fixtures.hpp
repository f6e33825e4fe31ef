#pragma once
// Builders of preset-library pieces, field by field from their layouts.
#include <cstdint>
#include <string>
#include <vector>

#include "core/geom_json.hpp"
#include "psd/descriptor_codec.hpp"
#include "test_support.hpp"

namespace qv::test {

inline Fixture& psd_rect(Fixture& f, const Rect& r) {
  return f.i32(r.y).i32(r.x).i32(r.y + r.height).i32(r.x + r.width);
}

// A 32-bit length, the content, and zero padding to a multiple of 4.
inline Bytes length_prefixed(const Bytes& content, bool pad = true) {
  Fixture f;
  f.u32(static_cast<std::uint32_t>(content.size())).raw(content);
  while (pad && f.size() % 4) f.u8(0);
  return f;
}

inline Bytes versioned_descriptor(const Json& descriptor) {
  return Fixture().u32(16).raw(psd::descriptor_bytes(descriptor));
}

// A pattern record whose planes are raw 8-bit channel arrays, the first in slot
// 0 and on; `alpha` goes to the user-mask slot. Indexed records get a palette
// whose entry i is (i, 255 - i, 9).
inline Bytes pattern_record(std::uint32_t mode, const std::string& name, const std::string& id,
                            const Rect& rect, const std::vector<Bytes>& planes, const Bytes& alpha = {}) {
  Fixture f;
  f.u32(1).u32(mode).u16(static_cast<std::uint16_t>(rect.height)).u16(static_cast<std::uint16_t>(rect.width));
  f.unicode(name).u8(static_cast<std::uint8_t>(id.size())).ascii(id);
  if (mode == 2) {
    for (int i = 0; i < 256; ++i) f.u8(static_cast<std::uint8_t>(i)).u8(static_cast<std::uint8_t>(255 - i)).u8(9);
    f.zeros(4);
  }
  constexpr std::uint32_t kSlots = 24;
  Fixture list;
  psd_rect(list, rect).u32(kSlots);
  const auto array = [&](const Bytes& plane) {
    Fixture a;
    a.u32(8);
    psd_rect(a, rect).u16(8).u8(0).raw(plane);
    list.u32(1).u32(static_cast<std::uint32_t>(a.size())).raw(a.bytes());
  };
  for (std::uint32_t slot = 0; slot < kSlots + 2; ++slot) {
    if (slot < planes.size()) array(planes[slot]);
    else if (slot == kSlots && !alpha.empty()) array(alpha);
    else list.u32(0);
  }
  f.u32(3).u32(static_cast<std::uint32_t>(list.size())).raw(list.bytes());
  return f;
}

inline Json pattern_json(const std::string& name, const std::string& id, const Rect& rect, Bytes rgba) {
  return {{"name", name}, {"id", id}, {"pixelData", Json::array({binary_json(std::move(rgba)), to_json(rect)})}};
}

inline Json sample_json(const std::string& id, const Rect& bounds, Bytes channel) {
  return {{"id", id}, {"boundsRect", to_json(bounds)}, {"channel", binary_json(std::move(channel))}};
}

inline Json unit(const char* type, double value) { return typed("UntF", {{"type", type}, {"val", value}}); }

}  // namespace qv::test
