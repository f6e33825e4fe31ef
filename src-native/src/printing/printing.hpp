#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "lib/file_commands.hpp"
#include "shell/types.hpp"

namespace quillavent_lib::printing {

// The print command's request: the raw value of its "X-Quillavent-Print"
// header (if any), whether the invocation carried a raw body, and the body.
// Answers the CUPS job id or the one error text.
std::variant<std::int32_t, CommandError> submit_print_job(const std::optional<std::string>& options_header,
                                                          bool has_raw_body, quillavent_shell::ByteView body);

}  // namespace quillavent_lib::printing
