#pragma once
#include <string>
#include <string_view>
#include <variant>

#include "printing/records.hpp"

namespace quillavent_lib::printing {

// Reads PrintJobOptions from JSON text: an object (unknown keys ignored, a key
// given twice refused) or an array of the eight values in record order. A
// failure answers a description naming the key, with its line and column.
std::variant<PrintJobOptions, std::string> read_print_job_options(std::string_view json);

}  // namespace quillavent_lib::printing
