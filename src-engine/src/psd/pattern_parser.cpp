#include "psd/pattern_parser.hpp"

#include <array>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "core/notice.hpp"
#include "pixels/alloc.hpp"
#include "psd/channel_image_codec.hpp"

namespace qv::psd {
namespace {

constexpr const char* kContext = "psd-pattern";
constexpr std::uint32_t kModeGrey = 1, kModeIndexed = 2, kModeRgb = 3;
// Channel slots of the array list; the user mask (transparency) follows them,
// then the sheet mask.
constexpr std::uint32_t kChannelSlots = 24;
constexpr std::size_t kPaletteBytes = 772;

struct ChannelArray {
  std::uint32_t slot;
  Bytes samples;
};

// Reads the written arrays of the list up to `end`; `rect` is the list's rect.
std::vector<ChannelArray> read_arrays(ByteReader& r, std::size_t end, const Rect& rect,
                                      std::uint32_t slots) {
  std::vector<ChannelArray> arrays;
  for (std::uint64_t slot = 0; slot < std::uint64_t{slots} + 2 && r.pos() + 4 <= end; ++slot) {
    if (r.u32() == 0) continue;
    const std::uint32_t length = r.u32();
    if (length == 0) continue;
    if (length > r.left_before(end)) r.fail("channel array runs past the pattern");
    const std::size_t next = r.pos() + length;
    ByteReader a(r.data().subspan(0, next), kContext, r.pos());
    a.skip(4);  // depth, repeated below
    const Rect area = a.psd_rect();
    const int depth = a.u16();
    const int compression = a.u8();
    if (area.width != rect.width || area.height != rect.height)
      r.fail("channel array size differs from the pattern's");
    arrays.push_back({static_cast<std::uint32_t>(slot), read_channel(a, false, depth, static_cast<std::uint32_t>(rect.width),
                                         static_cast<std::uint32_t>(rect.height), compression)});
    r.seek(next);
  }
  return arrays;
}

const Bytes* find_slot(const std::vector<ChannelArray>& arrays, std::uint32_t slot) {
  for (const auto& a : arrays)
    if (a.slot == slot) return &a.samples;
  return nullptr;
}

}  // namespace

std::optional<Json> read_pattern(ByteReader& r) {
  if (r.u32() != 1) {
    alert("Unknown version of pattern");
    return std::nullopt;
  }
  const std::uint32_t mode = r.u32();
  r.skip(4);  // height and width; the array list's rect is what is drawn
  Json pattern = Json::object();
  pattern["name"] = r.unicode_string();
  pattern["id"] = r.pascal_string();
  std::array<std::uint8_t, 768> palette{};
  if (mode == kModeIndexed) {
    const auto bytes = r.bytes(kPaletteBytes);
    std::copy_n(bytes.begin(), palette.size(), palette.begin());
  }

  r.skip(4);  // list version
  const std::uint32_t length = r.u32();
  if (length > r.remaining()) r.fail("image runs past the pattern");
  const std::size_t end = r.pos() + length;
  const Rect rect = r.psd_rect();
  const std::uint32_t slots = r.u32();
  if (rect.width < 0 || rect.height < 0) r.fail("negative pattern size");

  Rect out_rect = rect;
  Bytes rgba;
  const std::uint32_t colours = mode == kModeRgb ? 3 : 1;
  if (mode != kModeGrey && mode != kModeIndexed && mode != kModeRgb) {
    log_line("Unsupported mode of pattern: " + std::to_string(mode));
    out_rect = {};
  } else if (!rect.is_empty()) {
    const std::vector<ChannelArray> arrays = read_arrays(r, end, rect, slots);
    std::array<const Bytes*, 3> colour{};
    for (std::uint32_t c = 0; c < colours; ++c) {
      colour[c] = find_slot(arrays, c);
      if (!colour[c]) r.fail("colour channel missing");
    }
    // Transparency is the user mask; files that put it right after the colour
    // channels are read the same way.
    const Bytes* alpha = find_slot(arrays, slots);
    if (!alpha) alpha = find_slot(arrays, colours);
    const std::size_t n = static_cast<std::size_t>(rect.area());
    rgba = alloc_buffer(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      std::uint8_t* px = &rgba[4 * i];
      if (mode == kModeRgb) {
        px[0] = (*colour[0])[i], px[1] = (*colour[1])[i], px[2] = (*colour[2])[i];
      } else if (mode == kModeIndexed) {
        const std::size_t k = (*colour[0])[i];
        px[0] = palette[3 * k], px[1] = palette[3 * k + 1], px[2] = palette[3 * k + 2];
      } else {
        px[0] = px[1] = px[2] = (*colour[0])[i];
      }
      px[3] = alpha ? (*alpha)[i] : 255;
    }
  }
  r.seek(end);
  pattern["pixelData"] = Json::array({binary_json(std::move(rgba)), to_json(out_rect)});
  return pattern;
}

void write_pattern(ByteWriter& w, const Json& pattern) {
  const Json& name = field_of(pattern, "name", kContext);
  const Json& id = field_of(pattern, "id", kContext);
  const Json& pixel_data = field_of(pattern, "pixelData", kContext);
  if (!pixel_data.is_array() || pixel_data.size() < 2) throw Error("psd-pattern: bad pixelData");
  const Bytes& rgba = binary_of(pixel_data[0], kContext);
  const Rect rect = rect_from_json(pixel_data[1]);
  if (rect.width < 0 || rect.height < 0 || rect.width > 0xFFFF || rect.height > 0xFFFF)
    throw Error("psd-pattern: pattern size out of range");
  const auto n = static_cast<std::size_t>(rect.area());
  if (rgba.size() < n * 4) throw Error("psd-pattern: pixels smaller than their rect");

  w.u32(1);
  w.u32(kModeRgb);
  w.u16(static_cast<std::uint16_t>(rect.height));
  w.u16(static_cast<std::uint16_t>(rect.width));
  w.unicode_string(name.is_string() ? name.get<std::string>() : std::string(), true);
  w.pascal_string(id.is_string() ? id.get<std::string>() : std::string());

  w.u32(3);
  const std::size_t list_length = w.pos();
  w.u32(0);
  w.psd_rect(rect);
  w.u32(kChannelSlots);
  Bytes plane(n);
  for (std::uint32_t slot = 0; slot < kChannelSlots + 2; ++slot) {
    const int byte = slot < 3 ? static_cast<int>(slot) : slot == kChannelSlots ? 3 : -1;
    if (byte < 0) {
      w.u32(0);
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) plane[i] = rgba[4 * i + static_cast<std::size_t>(byte)];
    w.u32(1);
    const std::size_t array_length = w.pos();
    w.u32(0);
    write_channel_array(w, rect, plane);
    w.patch_u32(array_length, static_cast<std::uint32_t>(w.pos() - array_length - 4));
  }
  w.patch_u32(list_length, static_cast<std::uint32_t>(w.pos() - list_length - 4));
}

Json extract_patterns(std::span<const std::uint8_t> bytes, std::size_t start, std::size_t length) {
  ByteReader r(bytes, kContext, start);
  if (length > r.remaining()) r.fail("unexpected end of data");
  const std::size_t end = start + length;
  Json patterns = Json::array();
  while (r.pos() + 4 <= end) {
    const std::uint32_t entry = r.u32();
    const std::size_t content = r.pos();
    if (entry > r.left_before(end)) r.fail("pattern entry runs past its block");
    ByteReader record(bytes.subspan(0, content + entry), kContext, content);
    if (std::optional<Json> pattern = read_pattern(record)) {
      if (!rect_from_json((*pattern)["pixelData"][1]).is_empty()) patterns.push_back(std::move(*pattern));
    }
    r.seek(std::min<std::size_t>(end, content + (std::size_t{entry} + 3) / 4 * 4));
  }
  return patterns;
}

void write_pattern_entries(ByteWriter& w, const Json& patterns) {
  if (!patterns.is_array()) throw Error("psd-pattern: expected a list of patterns");
  for (const Json& pattern : patterns) {
    const std::size_t length_at = w.pos();
    w.u32(0);
    write_pattern(w, pattern);
    w.patch_u32(length_at, static_cast<std::uint32_t>(w.pos() - length_at - 4));
    w.pad_to(4, length_at);
  }
}

PatternRead parse_pattern(std::span<const std::uint8_t> bytes, std::size_t offset) {
  ByteReader r(bytes, kContext, offset);
  std::optional<Json> pattern = read_pattern(r);
  return {std::move(pattern), r.pos()};
}

Bytes pattern_bytes(const Json& pattern) {
  return write_bytes([&](ByteWriter& w) { write_pattern(w, pattern); });
}

Bytes pattern_entries_bytes(const Json& patterns) {
  return write_bytes([&](ByteWriter& w) { write_pattern_entries(w, patterns); });
}

}  // namespace qv::psd
