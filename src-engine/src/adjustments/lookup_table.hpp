#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "adjustments/icc_elements.hpp"
#include "core/json.hpp"
#include "geom/rect.hpp"

// The Color Lookup adjustment: an RGB-to-RGB ICC profile's A-to-B table, its
// curves, matrices and colour table, applied to pixels; the colour table with
// tetrahedral interpolation, the interpolation colour management uses for
// three-input tables.
namespace qv::adjustments {

// An A-to-B table as the stages it applies, in order: an "mft1"/"mft2" table's
// matrix, then the A curves (an "mft" table's input tables), the colour table,
// the M curves, the matrix and the B curves (an "mft" table's output tables).
// Each stage is absent (empty, or no value) where the table has none or it
// changes nothing.
struct LookupTable {
  // The colour table: grid[0] × grid[1] × grid[2] points, the first input
  // (red) slowest, the last (blue) fastest; each point holds three 16-bit
  // outputs (an 8-bit table is widened by 257). No entries: no colour table.
  std::array<std::uint32_t, 3> grid{};
  std::vector<std::uint16_t> entries;
  std::optional<ColourMatrix> input_matrix;
  std::vector<ToneCurve> a_curves;
  std::vector<ToneCurve> m_curves;
  std::optional<ColourMatrix> matrix;
  std::vector<ToneCurve> b_curves;

  // Only a colour table: the profiles the editor writes.
  bool colour_table_only() const;
};

// Reads the "A2B0" table of an RGB-to-RGB profile: an "mAB " table with any of
// its five elements, or an "mft1" or "mft2" table, of three inputs and three
// outputs. Anything else fails with an "icc: " message that says what was
// found.
LookupTable read_lookup_table(std::span<const std::uint8_t> profile);

// The table at one colour, each channel 0 to 1 (clamped); outputs 0 to 1.
std::array<double, 3> evaluate(const LookupTable& table, std::array<double, 3> rgb);

// Maps the colour of every pixel of an RGBA buffer laid over `rect` through the
// table, rounding to the nearest level; alpha is kept.
void apply_lookup_table(const LookupTable& table, std::span<std::uint8_t> rgba, Rect rect);

// The profile read and applied in one step (the adjustment's kernel).
void apply_color_lookup(std::span<const std::uint8_t> profile, std::span<std::uint8_t> rgba, Rect rect);

// The lattice of S points per axis of a chain of profiles applied in order
// (none: the identity), as 3·S³ values with red fastest, the order .cube text
// lists them in. S is 2 to 255.
std::vector<double> sample_lookup_chain(const std::vector<LookupTable>& chain, std::uint32_t size);

// Points first to first + count − 1 of that lattice (point p is red p mod S,
// green p / S mod S, blue p / S²), as 3·count values; a count that runs past
// the last point stops there.
std::vector<double> sample_lookup_chain(const std::vector<LookupTable>& chain, std::uint32_t size, std::size_t first,
                                        std::size_t count);

// The tables of profiles given as a list of byte buffers.
std::vector<LookupTable> read_lookup_chain(const Json& profiles);

// sample_lookup_chain over profiles given as a list of byte buffers.
std::vector<double> sample_color_lookup_chain(const Json& profiles, std::uint32_t size);

}  // namespace qv::adjustments
