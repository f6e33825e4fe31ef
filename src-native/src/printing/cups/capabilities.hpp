#pragma once
// What the host reads out of CUPS's texts and what it writes into a job, kept
// apart from the CUPS calls so that each rule can be checked on its own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "printing/records.hpp"

namespace quillavent_lib::printing::cups {

using Values = std::vector<std::string>;

// An option's comma-separated value, pieces trimmed, empty ones dropped.
Values split_option_value(std::string_view value);

std::vector<std::string> duplex_modes(const Values& sides);
std::vector<std::string> color_modes(const Values& print_color_modes);
std::vector<std::string> qualities(const Values& print_qualities);
// Ascending dpi without duplicates, from each value's leading digits.
std::vector<std::uint32_t> resolutions(const Values& printer_resolutions);
// The largest number among the values and their "a-b" ends; 99 below 2.
std::uint32_t max_copies(const Values& copies);
// From the "printer-state" option: "3", "4", "5" or anything else.
std::string printer_state(const char* option);

// A medium as CUPS measures it, hundredths of a millimetre.
struct Medium {
  std::string name;
  int width = 0, length = 0;
  int left = 0, right = 0, top = 0, bottom = 0;
};
// The paper record, or nothing for a medium without a width or a length.
std::optional<PaperSize> paper_size(const Medium& medium, std::optional<std::string> localized_name);

// The CUPS options of a job, keyed by option name.
std::vector<std::pair<std::string, std::string>> job_option_set(const PrintJobOptions& options);

// The text for a failed CUPS operation ("job creation with options", "document
// start", "document finish") from cupsLastError and cupsLastErrorString.
std::string describe_cups_failure(std::string_view printer, std::string_view operation, int status,
                                  std::string_view message);

constexpr std::size_t kPieceBytes = 8192;
// Hands the bytes to write in order, at most kPieceBytes at a time; stops at
// the first piece write refuses and answers the offset where it starts.
std::optional<std::size_t> write_in_pieces(std::span<const std::uint8_t> bytes,
                                           const std::function<bool(std::span<const std::uint8_t>)>& write);
std::string write_failure_text(std::size_t offset);

}  // namespace quillavent_lib::printing::cups
