#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The elements an ICC lookup table is built of, read from a tag's bytes: tone
// curves ("curv" and "para") and matrices, with the meaning the ICC gives them
// on colours from 0 to 1.
namespace qv::adjustments {

// One channel's curve: a sampled table (straight lines between its entries,
// spread evenly over 0 to 1) or one of the five parametric functions.
struct ToneCurve {
  static constexpr int kSampled = -1;
  // kSampled, or the parametric function's type, 0 to 4.
  int function = 0;
  // g, a, b, c, d, e, f as the function uses them; the default is x^1.
  std::array<double, 7> params{1, 0, 0, 0, 0, 0, 0};
  std::vector<std::uint16_t> table;

  // The curve at x, with x and the result limited to 0 to 1.
  double operator()(double x) const;
  bool is_identity() const;
};

// Y = M·X + offset, with M given row by row.
struct ColourMatrix {
  std::array<double, 9> m{};
  std::array<double, 3> offset{};

  std::array<double, 3> operator()(const std::array<double, 3>& x) const;
  bool is_identity() const;
};

// The curve element at `at` in `tag`; `end` becomes the offset just past it.
// `what` names the element in messages ("B curves").
ToneCurve read_curve(std::span<const std::uint8_t> tag, std::size_t at, const std::string& what, std::size_t& end);

// `count` curve elements one after the other from `at`, each starting on a
// 4-byte boundary as the ICC lays them out.
std::vector<ToneCurve> read_curves(std::span<const std::uint8_t> tag, std::size_t at, std::size_t count,
                                   const std::string& what);

// A 3 × 3 matrix of s15Fixed16 numbers at `at`, followed by three offsets when
// `with_offset` is set.
ColourMatrix read_matrix(std::span<const std::uint8_t> tag, std::size_t at, bool with_offset, const std::string& what);

// Curves that all leave their channel unchanged are no curves at all.
void drop_identity(std::vector<ToneCurve>& curves);

}  // namespace qv::adjustments
