#include "printing/cups/capabilities.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

namespace quillavent_lib::printing::cups {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool contains(const Values& values, std::string_view wanted) {
  return std::find(values.begin(), values.end(), wanted) != values.end();
}

// Digits only, optionally after one "+", within 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

bool contains_word(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }) != text.end();
}

double points(int hundredths_mm) { return hundredths_mm / 100.0 / 25.4 * 72.0; }

}  // namespace

Values split_option_value(std::string_view value) {
  Values out;
  while (true) {
    const auto comma = value.find(',');
    const std::string_view piece = trim(value.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return out;
}

std::vector<std::string> duplex_modes(const Values& sides) {
  std::vector<std::string> out{"none"};
  if (contains(sides, "two-sided-long-edge")) out.emplace_back("long");
  if (contains(sides, "two-sided-short-edge")) out.emplace_back("short");
  return out;
}

std::vector<std::string> color_modes(const Values& modes) {
  if (modes.empty()) return {"color", "mono"};
  std::vector<std::string> out;
  if (contains(modes, "color") || contains(modes, "auto")) out.emplace_back("color");
  if (contains(modes, "monochrome")) out.emplace_back("mono");
  if (out.empty()) out.emplace_back("color");
  return out;
}

std::vector<std::string> qualities(const Values& values) {
  std::vector<std::string> out;
  if (contains(values, "3")) out.emplace_back("draft");
  if (contains(values, "4")) out.emplace_back("normal");
  if (contains(values, "5")) out.emplace_back("high");
  if (out.empty()) out.emplace_back("normal");
  return out;
}

std::vector<std::uint32_t> resolutions(const Values& values) {
  std::vector<std::uint32_t> out;
  for (const std::string& v : values) {
    const auto digits = std::find_if(v.begin(), v.end(), [](char c) { return c < '0' || c > '9'; }) - v.begin();
    const auto dpi = parse_u32(std::string_view(v).substr(0, static_cast<std::size_t>(digits)));
    if (dpi && *dpi != 0) out.push_back(*dpi);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::uint32_t max_copies(const Values& values) {
  std::uint32_t largest = 0;
  for (const std::string& v : values) {
    std::string_view rest = v;
    while (true) {
      const auto dash = rest.find('-');
      if (const auto n = parse_u32(trim(rest.substr(0, dash)))) largest = std::max(largest, *n);
      if (dash == std::string_view::npos) break;
      rest.remove_prefix(dash + 1);
    }
  }
  return largest < 2 ? 99 : largest;
}

std::string printer_state(const char* option) {
  const std::string_view s = option ? option : "";
  if (s == "3") return "idle";
  if (s == "4") return "printing";
  if (s == "5") return "stopped";
  return "unknown";
}

std::optional<PaperSize> paper_size(const Medium& m, std::optional<std::string> localized_name) {
  if (m.width <= 0 || m.length <= 0) return std::nullopt;
  PaperSize p;
  p.id = m.name;
  p.name = localized_name ? std::move(*localized_name) : m.name;
  p.widthPt = points(m.width);
  p.heightPt = points(m.length);
  p.marginLeftPt = points(m.left);
  p.marginTopPt = points(m.top);
  p.printableWidthPt = std::max(0.0, p.widthPt - p.marginLeftPt - points(m.right));
  p.printableHeightPt = std::max(0.0, p.heightPt - p.marginTopPt - points(m.bottom));
  return p;
}

std::vector<std::pair<std::string, std::string>> job_option_set(const PrintJobOptions& o) {
  std::vector<std::pair<std::string, std::string>> out{
      {"copies", std::to_string(o.copies == 0 ? 1 : o.copies)},
      {"print-color-mode", o.colorMode == "mono" ? "monochrome" : "color"},
      {"print-quality", o.quality == "draft"  ? "3"
                        : o.quality == "high" ? "5"
                                              : "4"},
      {"sides", o.duplex == "long"    ? "two-sided-long-edge"
                : o.duplex == "short" ? "two-sided-short-edge"
                                      : "one-sided"},
      {"orientation-requested", o.landscape ? "4" : "3"},
      // The page arrives laid out for its sheet; rescaling would move it.
      {"print-scaling", "none"},
  };
  if (o.paperId && !o.paperId->empty()) out.emplace_back("media", *o.paperId);
  return out;
}

std::string describe_cups_failure(std::string_view printer, std::string_view operation, int status,
                                  std::string_view message) {
  const std::string text = message.empty() ? "Unknown CUPS error" : std::string(message);
  if (status == 0) return "CUPS server unavailable";
  if (contains_word(text, "offline") || contains_word(text, "unreachable"))
    return "Printer '" + std::string(printer) + "' is offline";
  if (contains_word(text, "timeout")) return "Timeout waiting for operation to complete";
  if (contains_word(text, "network") || contains_word(text, "connection")) return "Network error: " + text;
  return "CUPS server error: " + std::string(operation) + " failed (code " + std::to_string(status) + "): " + text;
}

std::optional<std::size_t> write_in_pieces(std::span<const std::uint8_t> bytes,
                                           const std::function<bool(std::span<const std::uint8_t>)>& write) {
  for (std::size_t offset = 0; offset < bytes.size(); offset += kPieceBytes) {
    if (!write(bytes.subspan(offset, std::min(kPieceBytes, bytes.size() - offset)))) return offset;
  }
  return std::nullopt;
}

std::string write_failure_text(std::size_t offset) {
  return "Document submission failed: Failed to write data at byte " + std::to_string(offset) +
         " (network error or timeout)";
}

}  // namespace quillavent_lib::printing::cups
