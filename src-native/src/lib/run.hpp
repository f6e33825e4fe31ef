#pragma once
#include <functional>

#include "context/app_context.hpp"
#include "shell/app.hpp"

namespace quillavent_lib {

// Registers, in order: PendingOpenFiles; the settings store, URL opener,
// file-system, dialog and clipboard services; the menu and window hooks; the
// setup hook and the command dispatcher.
void configure(quillavent_shell::Builder& builder);

// Runs the context build on the thread "generated native context creation" with
// an 8 MiB stack and waits for it. A failure writes its message to standard
// error and aborts the process.
quillavent_context::AppContext build_context_on_thread(std::function<quillavent_context::AppContext()> build);

// Starts the host; does not return while the application runs.
[[noreturn]] void run();

// The hooks start-up installs.
void handle_menu_event(quillavent_shell::App& app, const std::string& item_id);
void handle_window_event(quillavent_shell::Window& window, quillavent_shell::WindowEvent& event);
bool setup_app(quillavent_shell::App& app);
void handle_run_event(quillavent_shell::App& app, quillavent_shell::RunEvent& event);

}  // namespace quillavent_lib
