#include "adjustments/lookup_table.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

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

// Each 8-bit input level's place on one axis, from 0 to 1.
using Levels = std::array<double, 256>;

Levels plain_levels() {
  Levels at{};
  for (int v = 0; v < 256; ++v) at[v] = v / 255.0;
  return at;
}

std::array<AxisStep, 256> axis_steps(std::uint32_t points, std::size_t stride, const Levels& at) {
  std::array<AxisStep, 256> steps{};
  for (std::size_t v = 0; v < 256; ++v) {
    const std::int64_t position = std::llround(clamp01(at[v]) * (points - 1) * 65536.0);
    const std::int64_t cell = std::min<std::int64_t>(position >> 16, points - 2);
    steps[v] = {static_cast<std::size_t>(cell) * stride, position - cell * 65536};
  }
  return steps;
}

// The colour table at `at`: 16 grid sizes (three used), the entries' bytes
// (1 or 2), 3 bytes of padding, then the entries.
void read_mab_colour_table(std::span<const std::uint8_t> tag, std::uint64_t at, LookupTable& table) {
  if (at + kClutHeaderBytes > tag.size()) throw Error("icc: the colour table runs past the end of the A2B0 table");
  std::uint64_t points = 1;
  for (int axis = 0; axis < 3; ++axis) {
    const std::uint32_t n = tag[at + axis];
    if (n < 2) throw Error("icc: the colour table needs 2 or more points per axis, not " + std::to_string(n));
    table.grid[axis] = n;
    points *= n;
  }
  const std::uint8_t precision = tag[at + 16];
  if (precision != 1 && precision != 2)
    throw Error("icc: the colour table's entries are " + std::to_string(precision) + " bytes; only 1 and 2 are read");
  const std::uint64_t count = points * 3;
  if (at + kClutHeaderBytes + count * precision > tag.size())
    throw Error("icc: the colour table runs past the end of the A2B0 table");
  ByteReader r(tag, "icc", at + kClutHeaderBytes);
  table.entries.resize(count);
  for (std::uint16_t& e : table.entries) e = precision == 2 ? r.u16() : static_cast<std::uint16_t>(r.u8() * 257);
}

// "mAB ": five offsets from the tag's start (B curves, matrix, M curves,
// colour table, A curves), each 0 where the element is left out.
LookupTable read_mab(std::span<const std::uint8_t> tag) {
  const std::uint32_t b_curves = u32_at(tag, 12), matrix = u32_at(tag, 16), m_curves = u32_at(tag, 20);
  const std::uint32_t clut = u32_at(tag, 24), a_curves = u32_at(tag, 28);
  if (!b_curves && !matrix && !m_curves && !clut && !a_curves)
    throw Error("icc: the A2B0 table holds no curves, matrix or colour table");
  LookupTable table;
  if (a_curves) table.a_curves = read_curves(tag, a_curves, 3, "A curves");
  if (clut) read_mab_colour_table(tag, clut, table);
  if (m_curves) table.m_curves = read_curves(tag, m_curves, 3, "M curves");
  if (matrix) table.matrix = read_matrix(tag, matrix, true, "matrix");
  if (b_curves) table.b_curves = read_curves(tag, b_curves, 3, "B curves");
  return table;
}

// "mft2" and "mft1": a matrix, input tables, a colour table of the same size on
// every axis and output tables; 16-bit entries with counts of their own, or
// 8-bit entries with 256 to a curve.
LookupTable read_mft(std::span<const std::uint8_t> tag, bool wide) {
  constexpr std::size_t kMatrixAt = 12;
  const std::uint32_t points = tag[10];
  if (points < 2) throw Error("icc: the colour table needs 2 or more points per axis, not " + std::to_string(points));
  LookupTable table;
  table.input_matrix = read_matrix(tag, kMatrixAt, false, "matrix");
  std::size_t at = kMatrixAt + 36;
  std::uint32_t in_entries = 256, out_entries = 256;
  if (wide) {
    if (tag.size() < at + 4) throw Error("icc: the A2B0 table is too short");
    in_entries = u32_at(tag, at) >> 16;
    out_entries = u32_at(tag, at) & 0xFFFF;
    at += 4;
    for (const std::uint32_t n : {in_entries, out_entries})
      if (n < 2 || n > 4096)
        throw Error("icc: the A2B0 table's curves have " + std::to_string(n) + " entries; 2 to 4096 are read");
  }
  const std::size_t width = wide ? 2 : 1;
  const std::uint64_t clut_count = std::uint64_t{points} * points * points * 3;
  if (at + (3 * std::uint64_t{in_entries} + clut_count + 3 * std::uint64_t{out_entries}) * width > tag.size())
    throw Error("icc: the A2B0 table's curves and colour table run past its end");
  ByteReader r(tag, "icc", at);
  const auto entry = [&] { return wide ? r.u16() : static_cast<std::uint16_t>(r.u8() * 257); };
  const auto curves = [&](std::uint32_t n) {
    std::vector<ToneCurve> list(3);
    for (ToneCurve& curve : list) {
      curve.function = ToneCurve::kSampled;
      curve.table.resize(n);
      for (std::uint16_t& v : curve.table) v = entry();
    }
    return list;
  };
  table.a_curves = curves(in_entries);
  table.grid = {points, points, points};
  table.entries.resize(clut_count);
  for (std::uint16_t& e : table.entries) e = entry();
  table.b_curves = curves(out_entries);
  return table;
}

std::array<double, 3> through(const std::vector<ToneCurve>& curves, std::array<double, 3> c) {
  if (curves.empty()) return c;
  return {curves[0](c[0]), curves[1](c[1]), curves[2](c[2])};
}

std::array<std::size_t, 3> strides(const LookupTable& table) {
  const auto& g = table.grid;
  return {std::size_t{g[1]} * g[2] * 3, std::size_t{g[2]} * 3, 3};
}

std::array<double, 3> interpolate(const LookupTable& table, const std::array<double, 3>& rgb) {
  const auto& g = table.grid;
  const auto stride = strides(table);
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
    out[c] = clamp01(along<double>(cell, walk, order, f, 1.0) / 65535);
  }
  return out;
}

// The stages from the colour table on, on colours the A curves gave.
std::array<double, 3> from_colour_table(const LookupTable& table, std::array<double, 3> c) {
  if (!table.entries.empty()) c = interpolate(table, c);
  c = through(table.m_curves, c);
  if (table.matrix) c = (*table.matrix)(c);
  return through(table.b_curves, c);
}

// The colour table walked in integers from 8-bit levels placed on its axes:
// each output in 16-bit levels times 2^16.
class IntegerColourTable {
 public:
  IntegerColourTable(const LookupTable& table, const std::array<Levels, 3>& at)
      : entries_(table.entries.data()), stride_(strides(table)) {
    for (int axis = 0; axis < 3; ++axis) steps_[axis] = axis_steps(table.grid[axis], stride_[axis], at[axis]);
  }

  std::array<std::int64_t, 3> operator()(const std::uint8_t* px) const {
    const AxisStep& r = steps_[0][px[0]];
    const AxisStep& g = steps_[1][px[1]];
    const AxisStep& b = steps_[2][px[2]];
    const std::array<std::int64_t, 3> f = {r.fraction, g.fraction, b.fraction};
    std::array<int, 3> order{};
    const auto walk = diagonal_walk(f, stride_, order);
    const std::uint16_t* cell = entries_ + r.offset + g.offset + b.offset;
    return {along<std::int64_t>(cell, walk, order, f, 65536), along<std::int64_t>(cell + 1, walk, order, f, 65536),
            along<std::int64_t>(cell + 2, walk, order, f, 65536)};
  }

 private:
  const std::uint16_t* entries_;
  std::array<std::size_t, 3> stride_;
  std::array<std::array<AxisStep, 256>, 3> steps_;
};

// The integer walk's unit: 16-bit levels times 2^16.
constexpr std::int64_t kWalkScale = std::int64_t{65535} << 16;

// A table of only a colour table in integers, exact to the level: the
// profiles the editor makes of lookup files.
void apply_colour_table(const LookupTable& table, std::span<std::uint8_t> rgba) {
  const Levels plain = plain_levels();
  const IntegerColourTable walk(table, {plain, plain, plain});
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const auto out = walk(&rgba[i]);
    // One 8-bit level is 65535 / 255 of the walk's 16-bit levels.
    for (std::size_t c = 0; c < 3; ++c)
      rgba[i + c] = static_cast<std::uint8_t>(std::clamp<std::int64_t>((out[c] * 255 + kWalkScale / 2) / kWalkScale, 0, 255));
  }
}

// Curves after the colour table, looked up per pixel from their input taken to
// 16 bits (as colour management takes a sampled curve's input): off by at most
// the curve's slope over 2^17, a small part of a level. `Out` is float for the
// M curves, whose outputs go on into the matrix, and 8 bits for the B curves,
// whose look-up does the rounding too.
template <typename Out>
class Curves16 {
 public:
  explicit Curves16(const std::vector<ToneCurve>& curves) {
    for (std::size_t c = 0; c < 3; ++c) {
      values_[c].resize(65536);
      for (std::size_t i = 0; i < 65536; ++i) {
        const double y = curves.empty() ? i / 65535.0 : curves[c](i / 65535.0);
        values_[c][i] = std::is_same_v<Out, std::uint8_t> ? static_cast<Out>(std::floor(y * 255 + 0.5)) : static_cast<Out>(y);
      }
    }
  }

  Out operator()(std::size_t channel, std::size_t index) const { return values_[channel][index]; }
  Out operator()(std::size_t channel, double x) const {
    return values_[channel][static_cast<std::size_t>(clamp01(x) * 65535 + 0.5)];
  }

 private:
  std::array<std::vector<Out>, 3> values_;
};

// Every other table. The curves before the colour table act on each channel
// alone, so they are worked out once per level (the M curves too when there
// is no colour table between); the colour table is walked in integers from
// there; the M curves, the matrix and the B curves with the rounding follow
// per pixel.
void apply_stages(const LookupTable& table, std::span<std::uint8_t> rgba) {
  const bool has_table = !table.entries.empty();
  std::array<Levels, 3> side{};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) {
      double x = table.a_curves.empty() ? v / 255.0 : table.a_curves[c](v / 255.0);
      if (!has_table && !table.m_curves.empty()) x = table.m_curves[c](x);
      side[c][v] = x;
    }
  const bool m_after_table = has_table && !table.m_curves.empty();
  const std::optional<Curves16<float>> m_curves = m_after_table ? std::optional(Curves16<float>(table.m_curves)) : std::nullopt;
  const Curves16<std::uint8_t> out_levels(table.b_curves);
  const std::optional<IntegerColourTable> walk = has_table ? std::optional(IntegerColourTable(table, side)) : std::nullopt;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    std::array<double, 3> c;
    if (walk) {
      // The walk's outputs to 16 bits: the colour table's own precision.
      const auto out = (*walk)(&rgba[i]);
      std::array<std::size_t, 3> at{};
      for (std::size_t k = 0; k < 3; ++k) at[k] = static_cast<std::size_t>(std::clamp<std::int64_t>((out[k] + 32768) >> 16, 0, 65535));
      if (!m_curves && !table.matrix) {
        for (std::size_t k = 0; k < 3; ++k) rgba[i + k] = out_levels(k, at[k]);
        continue;
      }
      for (std::size_t k = 0; k < 3; ++k) c[k] = m_curves ? (*m_curves)(k, at[k]) : at[k] / 65535.0;
    } else {
      c = {side[0][rgba[i]], side[1][rgba[i + 1]], side[2][rgba[i + 2]]};
    }
    if (table.matrix) c = (*table.matrix)(c);
    for (std::size_t k = 0; k < 3; ++k) rgba[i + k] = out_levels(k, c[k]);
  }
}

}  // namespace

bool LookupTable::colour_table_only() const {
  return !entries.empty() && !input_matrix && a_curves.empty() && m_curves.empty() && !matrix && b_curves.empty();
}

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
  const bool mab = is_code(tag.first(4), "mAB ");
  if (!mab && !is_code(tag.first(4), "mft2") && !is_code(tag.first(4), "mft1"))
    throw Error("icc: the A2B0 table is of type " + shown(tag.first(4)) + "; only 'mAB ', 'mft2' and 'mft1' tables are read");
  if (tag[8] != 3 || tag[9] != 3)
    throw Error("icc: the A2B0 table maps " + std::to_string(tag[8]) + " to " + std::to_string(tag[9]) +
                " channels, not 3 to 3");
  LookupTable table = mab ? read_mab(tag) : read_mft(tag, tag[3] == '2');
  drop_identity(table.a_curves);
  drop_identity(table.m_curves);
  drop_identity(table.b_curves);
  if (table.input_matrix && table.input_matrix->is_identity()) table.input_matrix.reset();
  if (table.matrix && table.matrix->is_identity()) table.matrix.reset();
  return table;
}

std::array<double, 3> evaluate(const LookupTable& table, std::array<double, 3> rgb) {
  for (double& v : rgb) v = clamp01(v);
  if (table.input_matrix) rgb = (*table.input_matrix)(rgb);
  return from_colour_table(table, through(table.a_curves, rgb));
}

void apply_lookup_table(const LookupTable& table, std::span<std::uint8_t> rgba, Rect rect) {
  pixels::require_buffer(rgba.size(), rect, 4, "applyColorLookup");
  const std::size_t n = static_cast<std::size_t>(rect.area()) * 4;
  if (table.colour_table_only()) {
    apply_colour_table(table, rgba.first(n));
  } else if (!table.input_matrix) {
    apply_stages(table, rgba.first(n));
  } else {
    // A matrix ahead of the input curves mixes the channels first: each pixel
    // goes through the whole table.
    for (std::size_t i = 0; i < n; i += 4) {
      const auto c = evaluate(table, {rgba[i] / 255.0, rgba[i + 1] / 255.0, rgba[i + 2] / 255.0});
      for (int k = 0; k < 3; ++k) rgba[i + k] = static_cast<std::uint8_t>(std::floor(c[k] * 255 + 0.5));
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
