#pragma once
// Reading one CUPS destination. Only the printing code sees libcups's types.
#include <cups/cups.h>

#include <string>
#include <variant>

#include "printing/cups/capabilities.hpp"
#include "printing/records.hpp"

namespace quillavent_lib::printing::cups {

// The supported values of an IPP attribute from the detailed information when
// there is any, else the destination's own option of that name.
Values capability_values(cups_dest_t& dest, cups_dinfo_t* info, const char* attribute);

// One entry of the listing; info is null when CUPS gave no detailed
// information. Answers why when the record cannot be read.
std::variant<PrinterInfo, std::string> printer_info(cups_dest_t& dest, cups_dinfo_t* info);

}  // namespace quillavent_lib::printing::cups
