#pragma once
// The host's side of CUPS: listing destinations and submitting one PDF as a
// job, over libcups's default connection. Every call asks CUPS afresh.
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "printing/records.hpp"

namespace quillavent_lib::printing::cups {

// Never fails: a problem is reported through the list's warning.
PrinterList list_printers();

// Submits the PDF to options.printerId; answers the CUPS job id or the text of
// the step that failed.
std::variant<std::int32_t, std::string> submit(const PrintJobOptions& options, std::span<const std::uint8_t> pdf);

}  // namespace quillavent_lib::printing::cups
