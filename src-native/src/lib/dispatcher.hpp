#pragma once
#include <string_view>
#include <vector>

#include "shell/app.hpp"

namespace quillavent_lib {

// Routes one invocation by its exact name. Inline commands answer before this
// returns; task commands move the invocation into a task of the runtime and
// answer from there. False for a name outside the table.
bool dispatch_command(quillavent_shell::App& app, quillavent_shell::Invocation& call);

// The names of the command table, in table order.
std::vector<std::string_view> command_names();

}  // namespace quillavent_lib
