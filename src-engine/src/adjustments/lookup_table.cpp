#include "adjustments/lookup_table.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "bytes/reader.hpp"
#include "core/error.hpp"
#include "pixels/buffer_check.hpp"
#include "presets/lut_text.hpp"

namespace qv::adjustments {
namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kTagEntryBytes = 12;
constexpr std::size_t kLutHeaderBytes = 32;   // "mAB ", channels and the five offsets
constexpr std::size_t kClutHeaderBytes = 20;  // 16 grid sizes, precision, padding

// A four-character code as printable text for a message.
std::string shown(std::span<const std::uint8_t> code) {
  std::string s;
  for (std::uint8_t c : code) s += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  return "'" + s + "'";
}

bool is_code(std::span<const std::uint8_t> bytes, const char* code) { return std::equal(bytes.begin(), bytes.end(), code); }

std::uint32_t u32_at(std::span<const std::uint8_t> data, std::size_t at) {
  ByteReader r(data, "icc", at);
  return r.u32();
}

// The span of the tag with the given signature, checked against the profile.
std::span<const std::uint8_t> find_tag(std::span<const std::uint8_t> data, const char* signature) {
  const std::uint32_t count = u32_at(data, kHeaderBytes);
  if (count > (data.size() - kHeaderBytes - 4) / kTagEntryBytes) throw Error("icc: the tag table runs past the end of the profile");
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = kHeaderBytes + 4 + i * kTagEntryBytes;
    if (!is_code(data.subspan(entry, 4), signature)) continue;
    const std::uint64_t offset = u32_at(data, entry + 4);
    const std::uint64_t size = u32_at(data, entry + 8);
    if (offset + size > data.size())
      throw Error(std::string("icc: the ") + signature + " table runs past the end of the profile");
    return data.subspan(offset, size);
  }
  throw Error(std::string("icc: the profile has no ") + signature + " table");
}

double clamp01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // not-a-number reads as 0

// Tetrahedral interpolation walks the cell's diagonal from corner 000 to
// corner 111 along the axes in the order of the fractions, largest first:
// each step adds its axis's fraction times the difference of the two corners
// it joins. The walk as the entry offsets of the corners after each step.
template <typename Frac>
std::array<std::size_t, 3> diagonal_walk(const std::array<Frac, 3>& f, const std::array<std::size_t, 3>& stride,
                                         std::array<int, 3>& order) {
  order = {0, 1, 2};
  if (f[order[0]] < f[order[1]]) std::swap(order[0], order[1]);
  if (f[order[1]] < f[order[2]]) std::swap(order[1], order[2]);
  if (f[order[0]] < f[order[1]]) std::swap(order[0], order[1]);
  const std::size_t first = stride[order[0]];
  const std::size_t second = first + stride[order[1]];
  return {first, second, second + stride[order[2]]};
}

// One output along the walk; `one` is the fractions' unit.
template <typename Value, typename Entry>
Value along(const Entry* cell, const std::array<std::size_t, 3>& walk, const std::array<int, 3>& order,
            const std::array<Value, 3>& f, Value one) {
  const Value c0 = cell[0], c1 = cell[walk[0]], c2 = cell[walk[1]], c3 = cell[walk[2]];
  return c0 * one + (c1 - c0) * f[order[0]] + (c2 - c1) * f[order[1]] + (c3 - c2) * f[order[2]];
}

// Where an 8-bit input level falls on one axis: the offset of the cell's lower
// grid point in the entries and the fraction past it in 1/65536.
struct AxisStep {
  std::size_t offset;
  std::int64_t fraction;
};

std::array<AxisStep, 256> axis_steps(std::uint32_t points, std::size_t stride) {
  std::array<AxisStep, 256> steps{};
  for (std::uint32_t v = 0; v < 256; ++v) {
    const std::int64_t position = (std::int64_t{v} * (points - 1) * 65536 + 127) / 255;
    const std::int64_t cell = std::min<std::int64_t>(position >> 16, points - 2);
    steps[v] = {static_cast<std::size_t>(cell) * stride, position - cell * 65536};
  }
  return steps;
}

}  // namespace

LookupTable read_lookup_table(std::span<const std::uint8_t> profile) {
  if (profile.size() < kHeaderBytes + 4) throw Error("icc: the profile is too short to hold a header and a tag table");
  const std::uint32_t declared = u32_at(profile, 0);
  if (declared > profile.size())
    throw Error("icc: the profile declares " + std::to_string(declared) + " bytes but holds " + std::to_string(profile.size()));
  if (declared < kHeaderBytes + 4)
    throw Error("icc: the profile declares " + std::to_string(declared) + " bytes, too few for a header and a tag table");
  const auto data = profile.first(declared);
  if (!is_code(data.subspan(36, 4), "acsp")) throw Error("icc: not an ICC profile (no 'acsp' signature)");
  if (!is_code(data.subspan(16, 4), "RGB ") || !is_code(data.subspan(20, 4), "RGB "))
    throw Error("icc: the profile maps " + shown(data.subspan(16, 4)) + " to " + shown(data.subspan(20, 4)) +
                " colours; a colour lookup maps 'RGB ' to 'RGB '");

  const auto tag = find_tag(data, "A2B0");
  if (tag.size() < kLutHeaderBytes) throw Error("icc: the A2B0 table is too short");
  if (!is_code(tag.first(4), "mAB "))
    throw Error("icc: the A2B0 table is of type " + shown(tag.first(4)) + "; only 'mAB ' colour tables are read");
  if (tag[8] != 3 || tag[9] != 3)
    throw Error("icc: the A2B0 table maps " + std::to_string(tag[8]) + " to " + std::to_string(tag[9]) +
                " channels, not 3 to 3");
  const std::uint32_t b_curves = u32_at(tag, 12), matrix = u32_at(tag, 16), m_curves = u32_at(tag, 20);
  const std::uint64_t clut = u32_at(tag, 24);
  const std::uint32_t a_curves = u32_at(tag, 28);
  if (b_curves || matrix || m_curves || a_curves)
    throw Error("icc: the A2B0 table has curves or a matrix; only its colour table is read");
  if (clut == 0) throw Error("icc: the A2B0 table has no colour table");
  if (clut + kClutHeaderBytes > tag.size()) throw Error("icc: the colour table runs past the end of the A2B0 table");

  LookupTable table;
  std::uint64_t points = 1;
  for (int axis = 0; axis < 3; ++axis) {
    const std::uint32_t n = tag[clut + axis];
    if (n < 2) throw Error("icc: the colour table needs 2 or more points per axis, not " + std::to_string(n));
    table.grid[axis] = n;
    points *= n;
  }
  const std::uint8_t precision = tag[clut + 16];
  if (precision != 1 && precision != 2)
    throw Error("icc: the colour table's entries are " + std::to_string(precision) + " bytes; only 1 and 2 are read");
  const std::uint64_t count = points * 3;
  if (clut + kClutHeaderBytes + count * precision > tag.size())
    throw Error("icc: the colour table runs past the end of the A2B0 table");
  ByteReader r(tag, "icc", clut + kClutHeaderBytes);
  table.entries.resize(count);
  for (std::uint16_t& e : table.entries) e = precision == 2 ? r.u16() : static_cast<std::uint16_t>(r.u8() * 257);
  return table;
}

std::array<double, 3> evaluate(const LookupTable& table, std::array<double, 3> rgb) {
  const auto& g = table.grid;
  const std::array<std::size_t, 3> stride = {std::size_t{g[1]} * g[2] * 3, std::size_t{g[2]} * 3, 3};
  std::size_t base = 0;
  std::array<double, 3> f{};
  for (int axis = 0; axis < 3; ++axis) {
    const double p = clamp01(rgb[axis]) * (g[axis] - 1);
    const double cell = std::min(std::floor(p), g[axis] - 2.0);
    base += static_cast<std::size_t>(cell) * stride[axis];
    f[axis] = p - cell;
  }
  std::array<int, 3> order{};
  const auto walk = diagonal_walk(f, stride, order);
  std::array<double, 3> out{};
  for (std::size_t c = 0; c < 3; ++c) {
    const std::uint16_t* cell = table.entries.data() + base + c;
    const double v = along<double>(cell, walk, order, f, 1.0);
    out[c] = clamp01(v / 65535);
  }
  return out;
}

void apply_lookup_table(const LookupTable& table, std::span<std::uint8_t> rgba, Rect rect) {
  pixels::require_buffer(rgba.size(), rect, 4, "applyColorLookup");
  const auto& g = table.grid;
  const std::array<std::size_t, 3> stride = {std::size_t{g[1]} * g[2] * 3, std::size_t{g[2]} * 3, 3};
  const auto red = axis_steps(g[0], stride[0]), green = axis_steps(g[1], stride[1]), blue = axis_steps(g[2], stride[2]);
  // Outputs come as 16-bit levels times 2^16; one 8-bit level is 65535 / 255 of those levels.
  constexpr std::int64_t kScale = std::int64_t{65535} << 16;
  const std::size_t n = static_cast<std::size_t>(rect.area()) * 4;
  for (std::size_t i = 0; i < n; i += 4) {
    const AxisStep& r = red[rgba[i]];
    const AxisStep& gr = green[rgba[i + 1]];
    const AxisStep& b = blue[rgba[i + 2]];
    const std::array<std::int64_t, 3> f = {r.fraction, gr.fraction, b.fraction};
    std::array<int, 3> order{};
    const auto walk = diagonal_walk(f, stride, order);
    const std::uint16_t* cell = table.entries.data() + r.offset + gr.offset + b.offset;
    for (std::size_t c = 0; c < 3; ++c) {
      const std::int64_t out = along<std::int64_t>(cell + c, walk, order, f, 65536);
      rgba[i + c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>((out * 255 + kScale / 2) / kScale, 0, 255));
    }
  }
}

void apply_color_lookup(std::span<const std::uint8_t> profile, std::span<std::uint8_t> rgba, Rect rect) {
  pixels::require_buffer(rgba.size(), rect, 4, "applyColorLookup");
  apply_lookup_table(read_lookup_table(profile), rgba, rect);
}

std::vector<double> sample_lookup_chain(const std::vector<LookupTable>& chain, std::uint32_t size) {
  return sample_lookup_chain(chain, size, 0, std::size_t{size} * size * size);
}

std::vector<double> sample_lookup_chain(const std::vector<LookupTable>& chain, std::uint32_t size, std::size_t first,
                                        std::size_t count) {
  if (size < presets::kMinLatticeSize || size > presets::kMaxLatticeSize)
    throw Error("lut: the lattice size must be " + std::to_string(presets::kMinLatticeSize) + " to " +
                std::to_string(presets::kMaxLatticeSize) + " points per axis, not " + std::to_string(size));
  const std::size_t points = std::size_t{size} * size * size;
  const std::size_t end = first >= points ? first : first + std::min(count, points - first);
  std::vector<double> values;
  values.reserve((end - first) * 3);
  const double step = 1.0 / (size - 1);
  for (std::size_t p = first; p < end; ++p) {
    std::array<double, 3> c = {(p % size) * step, (p / size % size) * step, (p / size / size) * step};
    for (const LookupTable& table : chain) c = evaluate(table, c);
    values.insert(values.end(), c.begin(), c.end());
  }
  return values;
}

std::vector<LookupTable> read_lookup_chain(const Json& profiles) {
  if (!profiles.is_array()) throw Error("lut: the lookups are not a list of profiles");
  std::vector<LookupTable> chain;
  for (const Json& profile : profiles) {
    if (!profile.is_binary()) throw Error("lut: a lookup is not a profile's bytes");
    chain.push_back(read_lookup_table(profile.get_binary()));
  }
  return chain;
}

std::vector<double> sample_color_lookup_chain(const Json& profiles, std::uint32_t size) {
  return sample_lookup_chain(read_lookup_chain(profiles), size);
}

}  // namespace qv::adjustments
