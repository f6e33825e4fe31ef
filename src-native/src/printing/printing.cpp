#include "printing/printing.hpp"

#include "printing/cups/cups.hpp"
#include "printing/job_options.hpp"

namespace quillavent_lib::printing {

std::variant<std::int32_t, CommandError> submit_print_job(const std::optional<std::string>& header, bool has_raw_body,
                                                          quillavent_shell::ByteView body) {
  if (!header) return CommandError{"missing X-Quillavent-Print header"};
  auto decoded = decode_header_value(*header);
  if (auto* err = std::get_if<CommandError>(&decoded)) return *err;
  auto options = read_print_job_options(std::get<std::string>(decoded));
  if (auto* err = std::get_if<std::string>(&options)) return CommandError{"bad print options: " + *err};
  if (!has_raw_body) return CommandError{"submit_print_job expects the page PDF as a binary invoke body (Uint8Array)"};
  if (body.empty()) return CommandError{"nothing to print: the page document is empty"};
  auto job = cups::submit(std::get<PrintJobOptions>(options), body);
  if (auto* err = std::get_if<std::string>(&job)) return CommandError{std::move(*err)};
  return std::get<std::int32_t>(job);
}

}  // namespace quillavent_lib::printing
