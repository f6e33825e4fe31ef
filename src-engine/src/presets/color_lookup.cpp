#include "presets/color_lookup.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "bytes/writer.hpp"
#include "core/error.hpp"
#include "presets/lut_text.hpp"
#include "presets/preset_io.hpp"

namespace qv::presets {
namespace {

constexpr const char* kDefaultName = "file.icc";
constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kTagTableBytes = 4 + 2 * 12;
constexpr std::size_t kDescOffset = kHeaderBytes + kTagTableBytes;  // 156
constexpr std::size_t kDescBytes = 66;
constexpr std::size_t kA2bOffset = kDescOffset + 68;
constexpr std::size_t kClutOffset = 32;  // from the start of the A2B0 tag
constexpr std::size_t kClutHeaderBytes = 20;
constexpr char16_t kDescription[] = u"ICC by Quillavent";

std::size_t align4(std::size_t n) { return (n + 3) / 4 * 4; }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool ends_with(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "icc", "cube", "3DL" or "look".
std::string format_of(std::span<const std::uint8_t> bytes, const std::optional<std::string>& name) {
  if (name) {
    const std::string n = lower(*name);
    if (ends_with(n, ".cube")) return "cube";
    if (ends_with(n, ".3dl")) return "3DL";
    if (ends_with(n, ".look")) return "look";
    if (ends_with(n, ".icc") || ends_with(n, ".icm")) return "icc";
  }
  if (bytes.size() >= 4 &&
      (std::uint64_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3]) == bytes.size())
    return "icc";
  if (!bytes.empty() && bytes[0] == '<') return "look";
  static constexpr std::string_view kCubeSize = "LUT_3D_SIZE";
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return text.find(kCubeSize) != std::string_view::npos ? "cube" : "3DL";
}

std::uint16_t sample_word(double v) {
  if (!(v > 0)) return 0;  // not-a-number too
  return static_cast<std::uint16_t>(std::min(std::floor(v * 65535 + 0.5), 65535.0));
}

void write_header(ByteWriter& w) {
  w.u32(0);  // the length, filled in last
  w.latin1("ADBE");
  w.u32(0x04000000);  // version 4.0
  w.latin1("link");
  w.latin1("RGB ");
  w.latin1("RGB ");
  for (std::uint16_t v : {2019, 7, 27, 8, 6, 49}) w.u16(v);
  w.latin1("acsp");
  w.zeros(28);
  // D50 as signed 15.16: 0.9642, 1.0, 0.8249.
  w.u32(0x0000F6D6);
  w.u32(0x00010000);
  w.u32(0x0000D32D);
  w.latin1("ADBE");
  for (std::uint8_t b : {0xDB, 0x7E, 0xF5, 0x15, 0xCE, 0xDF, 0xBA, 0x17, 0xA5, 0xD4, 0xC9, 0xDB, 0xFA, 0x0A, 0x21, 0x3E})
    w.u8(b);
  w.zeros(28);
}

void write_description(ByteWriter& w) {
  const std::size_t start = w.pos();
  w.latin1("mluc");
  w.u32(0);
  w.u32(1);   // records
  w.u32(12);  // record size
  w.latin1("enUS");
  const std::size_t units = std::char_traits<char16_t>::length(kDescription) + 2;
  w.u32(static_cast<std::uint32_t>(units * 2));
  w.u32(28);  // the text's offset in the tag
  for (const char16_t* c = kDescription; *c; ++c) w.u16(*c);
  w.u16(0);
  w.u16(0);
  w.pad_to(4, start);
}

void write_a2b(ByteWriter& w, std::uint32_t size, std::span<const double> values) {
  const std::size_t start = w.pos();
  w.latin1("mAB ");
  w.u32(0);
  w.u8(3);  // input channels
  w.u8(3);  // output channels
  w.u16(0);
  for (std::uint32_t offset : {0u, 0u, 0u, static_cast<std::uint32_t>(kClutOffset), 0u}) w.u32(offset);  // B, matrix, M, CLUT, A
  for (int axis = 0; axis < 3; ++axis) w.u8(static_cast<std::uint8_t>(size));
  w.zeros(13);
  w.u8(2);  // 16-bit entries
  w.zeros(3);
  for (double v : values) w.u16(sample_word(v));
  w.pad_to(4, start);
}

// Adding 0 turns −0 into 0, which reads "0.000000" rather than "-0.000000".
double cube_value(double v) { return std::isfinite(v) ? v + 0.0 : 0.0; }

// The exact error of the product p = a·b (a·b = p + error) by Dekker's
// splitting: WebAssembly has no fused multiply-add.
double product_error(double a, double b, double p) {
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  const double ta = kSplit * a, ah = ta - (ta - a), al = a - ah;
  const double tb = kSplit * b, bh = tb - (tb - b), bl = b - bh;
  return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// v with six decimals exactly as "%.6f" writes it (the nearest, halves to
// even) for 0 <= v < 10⁹, which is every value of a lookup's lattice: the C
// library's general conversion would take most of a large table's export.
char* write_six_decimals(char* out, double v) {
  const double p = v * 1e6;
  const double n = std::floor(p);
  // v·10⁶ is n + f + e exactly; e is far below a quarter, so only a fraction
  // near one half needs it.
  const double f = p - n;
  bool up = f > 0.75;
  if (f >= 0.25 && f <= 0.75) {
    const double above_half = (f - 0.5) + product_error(v, 1e6, p);
    up = above_half > 0 || (above_half == 0 && std::fmod(n, 2.0) != 0);
  }
  const std::uint64_t units = static_cast<std::uint64_t>(n) + (up ? 1 : 0);
  char digits[20];
  int count = 0;
  for (std::uint64_t whole = units / 1000000; count == 0 || whole > 0; whole /= 10) digits[count++] = char('0' + whole % 10);
  while (count > 0) *out++ = digits[--count];
  *out++ = '.';
  std::uint64_t fraction = units % 1000000;
  for (int i = 5; i >= 0; --i, fraction /= 10) out[i] = char('0' + fraction % 10);
  return out + 6;
}

char* write_cube_value(char* out, double v) {
  v = cube_value(v);
  if (v >= 0 && v < 1e9) return write_six_decimals(out, v);
  return out + std::snprintf(out, 320, "%.6f", v);  // room for the largest double in fixed notation
}

}  // namespace

Bytes build_icc_profile(std::uint32_t size, std::span<const double> values) {
  if (size < kMinLatticeSize || size > kMaxLatticeSize)
    throw Error("icc: the lattice size must be " + std::to_string(kMinLatticeSize) + " to " +
                std::to_string(kMaxLatticeSize) + " points per axis, not " + std::to_string(size));
  const std::size_t count = std::size_t{size} * size * size * 3;
  if (values.size() != count)
    throw Error("icc: a lattice of " + std::to_string(size) + " points per axis needs " + std::to_string(count) +
                " values, not " + std::to_string(values.size()));
  const std::size_t a2b_bytes = align4(kClutOffset + kClutHeaderBytes + count * 2);
  return write_bytes([&](ByteWriter& w) {
    write_header(w);
    w.u32(2);
    w.latin1("desc");
    w.u32(static_cast<std::uint32_t>(kDescOffset));
    w.u32(static_cast<std::uint32_t>(align4(kDescBytes)));
    w.latin1("A2B0");
    w.u32(static_cast<std::uint32_t>(kA2bOffset));
    w.u32(static_cast<std::uint32_t>(a2b_bytes));
    write_description(w);
    write_a2b(w, size, values.first(count));
    w.patch_u32(0, static_cast<std::uint32_t>(w.pos()));
  });
}

std::string cube_header(std::uint32_t size, const std::string& title) {
  if (size == 0 || size > kMaxLatticeSize) throw Error("cube: a lattice of " + std::to_string(size) + " points per axis");
  // A line break in the title would start a line of its own in the table.
  std::string one_line = title;
  std::replace_if(one_line.begin(), one_line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return "#Created by Quillavent\nTITLE \"" + one_line + "\"\n\n#LUT size\nLUT_3D_SIZE " + std::to_string(size) +
         "\n\n#data domain\nDOMAIN_MIN 0.0 0.0 0.0\nDOMAIN_MAX 1.0 1.0 1.0\n\n#LUT data points\n";
}

void append_cube_lines(std::string& text, std::span<const double> values) {
  char line[3 * 320 + 4];
  text.reserve(text.size() + values.size() / 3 * 27);
  for (std::size_t i = 0; i + 3 <= values.size(); i += 3) {
    char* end = write_cube_value(line, values[i]);
    *end++ = ' ';
    end = write_cube_value(end, values[i + 1]);
    *end++ = ' ';
    end = write_cube_value(end, values[i + 2]);
    *end++ = '\n';
    text.append(line, static_cast<std::size_t>(end - line));
  }
}

Bytes serialize_cube(std::span<const double> values, std::uint32_t size, const std::string& title) {
  const std::size_t count = std::size_t{size} * size * size * 3;
  if (size == 0 || size > kMaxLatticeSize || values.size() != count)
    throw Error("cube: a lattice of " + std::to_string(size) + " points per axis needs " + std::to_string(count) +
                " values, not " + std::to_string(values.size()));
  std::string text = cube_header(size, title);
  append_cube_lines(text, values);
  return Bytes(text.begin(), text.end());
}

Json parse_color_lookup(std::span<const std::uint8_t> bytes, const std::optional<std::string>& name) {
  const std::string format = format_of(bytes, name);
  Bytes profile;
  if (format == "icc") {
    profile.assign(bytes.begin(), bytes.end());
  } else {
    const Lattice lattice = parse_lut_text(bytes, format);
    profile = build_icc_profile(lattice.size, lattice.values);
  }
  const std::string shown = name && !name->empty() ? *name : kDefaultName;
  Json descriptor = {{"classID", "null"},
                     {"Dthr", typed("bool", true)},
                     {"Nm", typed("TEXT", shown)},
                     {"lookupType", typed("enum", {{"colorLookupType", "abstractProfile"}})},
                     {"profile", typed("tdta", binary_json(std::move(profile)))}};
  return Json::array({std::move(descriptor)});
}

}  // namespace qv::presets
