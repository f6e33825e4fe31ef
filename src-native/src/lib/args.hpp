#pragma once
// Binding named command arguments, with the channel's argument-error texts.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"

namespace quillavent_lib {

// A failed binding; its text is the whole rejection.
struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Describes a JSON value for a type mismatch: "integer `5`", "null", ...
std::string describe_json(const quillavent_shell::Json& value);

std::string required_string(const quillavent_shell::Invocation& call, std::string_view key);
std::optional<std::string> optional_string(const quillavent_shell::Invocation& call, std::string_view key);
std::optional<bool> optional_bool(const quillavent_shell::Invocation& call, std::string_view key);
// Any JSON value, which must be present.
quillavent_shell::Json required_value(const quillavent_shell::Invocation& call, std::string_view key);

}  // namespace quillavent_lib
