#pragma once
// Who may call what on the command channel. No GTK here, so tests can drive it.
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace quillavent_shell {

struct CallerInfo {
  std::string origin;    // the request's Origin header ("null" from a sandboxed frame)
  std::string view_uri;  // the URI of the web view that sent it
  std::string window_label;  // empty when the view is none of ours
};

// Local content: the application's own origin, sent from a view showing it.
bool is_local_content(const CallerInfo& caller);

// Why this caller may not make this call, decided before its body is read;
// none when it may. route_call asks the same.
std::optional<std::string> caller_refusal(App& app, const CallerInfo& caller, std::string_view command);

// Routes one call: host commands to the dispatcher (local content only),
// "plugin:<service>|<operation>" to the shell service when the capability
// grants it to this caller. Every refusal answers the call with its text.
void route_call(App& app, const CallerInfo& caller, Invocation& call);

// The shell's own services (application, events, paths, windows, web views,
// menus, tray, images, resources). Answers false for a service it does not own.
bool handle_core_service(App& app, std::string_view service, std::string_view operation, Invocation& call);

}  // namespace quillavent_shell
