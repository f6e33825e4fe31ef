#pragma once
// Binding named command arguments, with the channel's argument-error texts:
// the commands bind through the shell's own readers.
#include "shell/call_args.hpp"

namespace quillavent_lib {

using quillavent_shell::ArgError;
using quillavent_shell::describe_json;
using quillavent_shell::optional_bool;
using quillavent_shell::optional_string;
using quillavent_shell::required_string;
using quillavent_shell::required_value;

}  // namespace quillavent_lib
