#include "adjustments/icc_elements.hpp"

#include <algorithm>
#include <cmath>

#include "bytes/reader.hpp"
#include "core/error.hpp"

namespace qv::adjustments {
namespace {

constexpr std::array<std::size_t, 5> kParameterCounts = {1, 3, 4, 5, 7};

double limit01(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // not-a-number reads as 0

double s15_fixed16(ByteReader& r) { return r.i32() / 65536.0; }

[[noreturn]] void runs_past(const std::string& what) { throw Error("icc: the A2B0 table ends inside its " + what); }

// A power of a base that may fall below zero only through rounding.
double power(double base, double g) { return base > 0 ? std::pow(base, g) : (g == 0 ? 1 : 0); }

}  // namespace

double ToneCurve::operator()(double x) const {
  x = limit01(x);
  if (function == kSampled) {
    const double at = x * static_cast<double>(table.size() - 1);
    const std::size_t i = std::min(static_cast<std::size_t>(at), table.size() - 2);
    const double f = at - static_cast<double>(i);
    return limit01((table[i] + (table[i + 1] - table[i]) * f) / 65535.0);
  }
  const auto& [g, a, b, c, d, e, f] = params;
  double y = 0;
  switch (function) {
    case 0: y = power(x, g); break;
    case 1: y = a != 0 && x >= -b / a ? power(a * x + b, g) : 0; break;
    case 2: y = (a != 0 && x >= -b / a ? power(a * x + b, g) : 0) + c; break;
    case 3: y = x >= d ? power(a * x + b, g) : c * x; break;
    case 4: y = x >= d ? power(a * x + b, g) + e : c * x + f; break;
  }
  return limit01(y);
}

bool ToneCurve::is_identity() const {
  if (function == 0) return params[0] == 1;
  if (function != kSampled) return false;
  const std::size_t last = table.size() - 1;
  for (std::size_t i = 0; i <= last; ++i)
    if (table[i] != (i * 65535 + last / 2) / last) return false;
  return true;
}

std::array<double, 3> ColourMatrix::operator()(const std::array<double, 3>& x) const {
  std::array<double, 3> y{};
  for (int row = 0; row < 3; ++row)
    y[row] = limit01(m[row * 3] * x[0] + m[row * 3 + 1] * x[1] + m[row * 3 + 2] * x[2] + offset[row]);
  return y;
}

bool ColourMatrix::is_identity() const {
  for (int i = 0; i < 9; ++i)
    if (m[i] != (i % 4 == 0 ? 1 : 0)) return false;
  return offset == std::array<double, 3>{};
}

ToneCurve read_curve(std::span<const std::uint8_t> tag, std::size_t at, const std::string& what, std::size_t& end) {
  if (at > tag.size() || tag.size() - at < 12) runs_past(what);
  ByteReader r(tag, "icc", at);
  const std::string type = r.fourcc();
  r.skip(4);
  ToneCurve curve;
  if (type == "curv") {
    const std::uint32_t count = r.u32();
    if (count > r.remaining() / 2) runs_past(what);
    if (count == 1) {
      curve.params[0] = r.u16() / 256.0;  // a gamma, u8Fixed8
    } else if (count > 1) {
      curve.function = ToneCurve::kSampled;
      curve.table.resize(count);
      for (std::uint16_t& v : curve.table) v = r.u16();
    }
  } else if (type == "para") {
    curve.function = r.u16();
    r.skip(2);
    if (curve.function > 4)
      throw Error("icc: the A2B0 table's " + what + " use the parametric function " + std::to_string(curve.function) +
                  "; only 0 to 4 exist");
    const std::size_t n = kParameterCounts[static_cast<std::size_t>(curve.function)];
    if (n * 4 > r.remaining()) runs_past(what);
    for (std::size_t i = 0; i < n; ++i) curve.params[i] = s15_fixed16(r);
  } else {
    std::string shown;
    for (char ch : type) shown += ch >= 0x20 && ch < 0x7F ? ch : '?';
    throw Error("icc: the A2B0 table's " + what + " hold an element of type '" + shown + "'; only 'curv' and 'para' are curves");
  }
  end = r.pos();
  return curve;
}

std::vector<ToneCurve> read_curves(std::span<const std::uint8_t> tag, std::size_t at, std::size_t count,
                                   const std::string& what) {
  std::vector<ToneCurve> curves;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t end = 0;
    curves.push_back(read_curve(tag, at, what, end));
    at = (end + 3) / 4 * 4;
  }
  return curves;
}

ColourMatrix read_matrix(std::span<const std::uint8_t> tag, std::size_t at, bool with_offset, const std::string& what) {
  const std::size_t bytes = with_offset ? 48 : 36;
  if (at > tag.size() || tag.size() - at < bytes) runs_past(what);
  ByteReader r(tag, "icc", at);
  ColourMatrix matrix;
  for (double& v : matrix.m) v = s15_fixed16(r);
  if (with_offset)
    for (double& v : matrix.offset) v = s15_fixed16(r);
  return matrix;
}

void drop_identity(std::vector<ToneCurve>& curves) {
  if (std::all_of(curves.begin(), curves.end(), [](const ToneCurve& c) { return c.is_identity(); })) curves.clear();
}

}  // namespace qv::adjustments
