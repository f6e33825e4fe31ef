#pragma once
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace quillavent_lib {

// Emits "quillavent:quit-requested" with {} through the main window; false
// when there is no main window to send it through.
bool request_quit(quillavent_shell::App& app);

// A native menu item chosen: "qv/app/quit" asks to quit; "qv/menu/<n>/<n>..."
// sends its path to the page; anything else is ignored without a trace.
void handle_menu_activation(quillavent_shell::App& app, const std::string& item_id);

// The menu path an item id stands for: at least two numbers, or nothing.
std::optional<std::vector<std::uint32_t>> parse_menu_item_path(std::string_view item_id);

}  // namespace quillavent_lib
