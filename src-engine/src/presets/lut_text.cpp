#include "presets/lut_text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "core/error.hpp"
#include "presets/lut_xml.hpp"

namespace qv::presets {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// .3dl tables hold 12-bit outputs.
constexpr double k3dlScale = 1.0 / 4095;

[[noreturn]] void fail(std::string_view format, const std::string& what) {
  throw Error(std::string(format) + ": " + what);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// The text without a UTF-8 byte-order mark, which editors put in front of the first line.
std::string_view text_of(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

// Lines end where the first line break of the text says: "\n", "\r" or "\r\n".
std::vector<std::string_view> split_lines(std::string_view text) {
  const std::size_t first = text.find_first_of("\r\n");
  std::string_view end = "\n";
  if (first != std::string_view::npos && text[first] == '\r')
    end = first + 1 < text.size() && text[first + 1] == '\n' ? "\r\n" : "\r";
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t next = text.find(end, at);
    if (next == std::string_view::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, next - at));
    at = next + end.size();
  }
  return lines;
}

// Fields are separated by runs of blanks and tabs. Fills up to `max` of them
// and answers how many the line holds.
std::size_t fields_of(std::string_view line, std::string_view* out, std::size_t max) {
  std::size_t count = 0, at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_space(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    if (at > start && count++ < max) out[count - 1] = line.substr(start, at - start);
  }
  return count;
}

double parsed_by_strtod(std::string_view field) {
  if (field.size() > 64) return kNaN;
  char buffer[65];
  std::memcpy(buffer, field.data(), field.size());
  buffer[field.size()] = '\0';
  char* end = nullptr;
  const double v = std::strtod(buffer, &end);
  return end == buffer + field.size() ? v : kNaN;
}

// The whole field as a number, else not-a-number. Tables hold plain decimals
// ("0.501961"): those of up to 15 significant digits are an integer divided by
// a power of ten that doubles hold exactly, which one division rounds
// correctly; anything else goes to strtod.
double number_of(std::string_view field) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  std::size_t i = 0;
  const bool negative = !field.empty() && field[0] == '-';
  if (!field.empty() && (field[0] == '-' || field[0] == '+')) ++i;
  std::uint64_t mantissa = 0;
  std::size_t significant = 0, fraction = 0;
  bool point = false, digit = false;
  for (; i < field.size(); ++i) {
    const char c = field[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return parsed_by_strtod(field);
    digit = true;
    if (mantissa > 0 || c != '0') ++significant;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    if (point) ++fraction;
    if (significant > 15 || fraction >= std::size(kPowers)) return parsed_by_strtod(field);
  }
  if (!digit) return kNaN;
  const double v = static_cast<double>(mantissa) / kPowers[fraction];
  return negative ? -v : v;
}

void add_triple(std::vector<double>& values, const std::string_view* fields, std::size_t count, double scale) {
  for (std::size_t i = 0; i < 3; ++i) values.push_back(i < count ? number_of(fields[i]) * scale : kNaN);
}

std::uint32_t checked_size(std::string_view format, double size) {
  if (!(size >= kMinLatticeSize && size <= kMaxLatticeSize))
    fail(format, "the lattice size must be " + std::to_string(kMinLatticeSize) + " to " +
                     std::to_string(kMaxLatticeSize) + " points per axis");
  return static_cast<std::uint32_t>(size);
}

// The first S³ triples; fewer are refused.
Lattice finish(std::string_view format, std::optional<double> size, std::vector<double> values) {
  if (!size) fail(format, "the table has no size");
  const std::uint32_t s = checked_size(format, std::trunc(*size));
  const std::size_t points = std::size_t{s} * s * s;
  if (values.size() / 3 < points)
    fail(format, "the table holds " + std::to_string(values.size() / 3) + " of its " + std::to_string(points) +
                     " lattice points");
  values.resize(points * 3);
  return {s, std::move(values)};
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

Lattice read_cube(std::string_view text) {
  std::optional<double> size;
  std::vector<double> values;
  for (std::string_view line : split_lines(text)) {
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    std::string_view fields[3];
    const std::size_t count = fields_of(line, fields, 3);
    const std::string_view key = fields[0];
    if (key == "LUT_3D_SIZE") {
      if (count < 2) fail("cube", "LUT_3D_SIZE without a size");
      size = number_of(fields[1]);
    } else if (key == "LUT_1D_SIZE") {
      fail("cube", "one-dimensional tables are not supported");
    } else if (key != "TITLE" && key != "DOMAIN_MIN" && key != "DOMAIN_MAX" && key != "LUT_3D_INPUT_RANGE") {
      add_triple(values, fields, count, 1);
    }
  }
  Lattice lattice = finish("cube", size, std::move(values));
  lattice.values = transpose_lut_axes(lattice.size, lattice.values);
  return lattice;
}

Lattice read_3dl(std::string_view text) {
  std::optional<double> size;
  std::vector<double> values;
  for (std::string_view line : split_lines(text)) {
    line = trim(line);
    if (line.empty() || line == "3DMESH" || starts_with(line, "Mesh") || line.front() == '#') continue;
    std::string_view fields[3];
    const std::size_t count = fields_of(line, fields, 3);
    if (!size) {
      // The first line lists the input levels, one per lattice point.
      size = static_cast<double>(count);
      continue;
    }
    add_triple(values, fields, count, k3dlScale);
  }
  return finish("3dl", size, std::move(values));
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

double look_size(const std::string& text) {
  const Json size = Json::parse(text, nullptr, false);
  if (size.is_number()) return size.get<double>();
  if (size.is_string()) return number_of(trim(size.get_ref<const std::string&>()));
  fail("look", "the table size is not a number");
}

Lattice read_look(std::string_view text) {
  const LookTable table = read_look_xml(text);
  const std::uint32_t s = checked_size("look", std::trunc(look_size(table.size)));
  const std::size_t count = std::size_t{s} * s * s * 3;
  std::string digits;
  for (char c : table.data)
    if (c != '"' && !is_space(c)) digits.push_back(c);
  if (digits.size() / 8 < count)
    fail("look", "the table holds " + std::to_string(digits.size() / 8) + " of its " + std::to_string(count) + " values");
  std::vector<double> values(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t bits = 0;
    for (std::size_t b = 0; b < 4; ++b) {
      const int hi = hex_digit(digits[i * 8 + b * 2]), lo = hex_digit(digits[i * 8 + b * 2 + 1]);
      if (hi < 0 || lo < 0) fail("look", "the table data is not hexadecimal");
      bits |= static_cast<std::uint32_t>(hi << 4 | lo) << (8 * b);  // little-endian
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    values[i] = f;
  }
  return {s, transpose_lut_axes(s, values)};
}

}  // namespace

Lattice parse_lut_text(std::span<const std::uint8_t> bytes, const std::string& format) {
  std::string word = format;
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
  const std::string_view text = text_of(bytes);
  if (word == "CUBE") return read_cube(text);
  if (word == "3DL") return read_3dl(text);
  if (word == "LOOK") return read_look(text);
  throw Error("Unsupported colour-lookup format: LUTFormat" + word);
}

std::vector<double> transpose_lut_axes(std::uint32_t size, std::span<const double> values) {
  const std::size_t s = size, points = s * s * s;
  if (size == 0 || size > kMaxLatticeSize || values.size() < points * 3)
    throw Error("lut: expected 3·S³ values for a lattice of " + std::to_string(size) + " points per axis");
  std::vector<double> out(points * 3);
  for (std::size_t i = 0; i < s; ++i)
    for (std::size_t j = 0; j < s; ++j)
      for (std::size_t k = 0; k < s; ++k) {
        const std::size_t to = (i + j * s + k * s * s) * 3, from = (k + j * s + i * s * s) * 3;
        for (std::size_t c = 0; c < 3; ++c) out[to + c] = values[from + c];
      }
  return out;
}

}  // namespace qv::presets
