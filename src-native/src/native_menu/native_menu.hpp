#pragma once
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace quillavent_lib {

// Emits "quillavent:quit-requested" with {} through the main window; false
// when there is no main window to send it through.
bool request_quit(quillavent_shell::App& app);

// Sends "quillavent:menu-action" with the payload, unchanged, through the main
// window; answers the emit's own error text when it could not be sent.
std::optional<std::string> emit_menu_action(quillavent_shell::App& app, const quillavent_shell::Json& payload);

// A native menu item chosen: "qv/app/quit" asks to quit; "qv/menu/<n>/<n>..."
// sends its path to the page; anything else is ignored without a trace.
void handle_menu_activation(quillavent_shell::App& app, const std::string& item_id);

// Reads the argument `spec` of the install command from the arguments' JSON
// text with the menu layout's rules; answers the reader's error, if any.
// Nothing is built: the in-window strip is the menu bar on this desktop.
std::optional<std::string> read_native_menu_spec(std::string_view arguments_text);

// The menu path an item id stands for: at least two numbers, or nothing.
std::optional<std::vector<std::uint32_t>> parse_menu_item_path(std::string_view item_id);

}  // namespace quillavent_lib
