/*
 * Decides whether a caller may make a command call, then routes it. caller_refusal first requires
 * the application's own origin in a view showing its content. For a "plugin:" command it also
 * requires the capability's window and a grant for that operation. route_call sends host commands
 * to the dispatcher, and service operations through their argument checks to a registered Service
 * or to the core services. Every path ends in a rejection or in the handler's own answer, with
 * exceptions turned into rejections.
 */
#include "shell/channel.hpp"

#include "shell/call_args.hpp"

namespace quillavent_shell {
namespace {

constexpr std::string_view kOrigin = "quillavent://localhost";
constexpr std::string_view kPluginPrefix = "plugin:";

// "plugin:<service>|<operation>" as its two parts.
std::pair<std::string_view, std::string_view> service_operation(std::string_view name) {
  // Callers pass only names that start with "plugin:". For example, "plugin:image|new" gives
  // {"image", "new"}, and a name with no bar gives an empty operation.
  const std::string_view key = name.substr(kPluginPrefix.size());
  const auto bar = key.find('|');
  if (bar == std::string_view::npos) return {key, {}};
  return {key.substr(0, bar), key.substr(bar + 1)};
}

}  // namespace

bool is_local_content(const CallerInfo& caller) {
  return caller.origin == kOrigin && caller.view_uri.starts_with(std::string(kOrigin) + "/");
}

std::optional<std::string> caller_refusal(App& app, const CallerInfo& caller, std::string_view name) {
  if (!is_local_content(caller))
    return "command " + std::string(name) + " refused: the caller is not the application's own content";
  // Host commands need only local content.
  if (!name.starts_with(kPluginPrefix)) return std::nullopt;
  const auto [service, operation] = service_operation(name);
  const auto& capability = app.context().capability;
  // A service operation must come from the capability's window, matched by label, and must be
  // granted by it.
  if (caller.window_label != capability.window || !capability.grants_operation(service, operation))
    return std::string(name) + " not allowed: the access-control list does not allow this operation";
  return std::nullopt;
}

void route_call(App& app, const CallerInfo& caller, Invocation& call) {
  const std::string& name = call.command();
  if (auto refusal = caller_refusal(app, caller, name)) {
    call.reject(std::move(*refusal));
    return;
  }
  if (!name.starts_with(kPluginPrefix)) {
    try {
      // The dispatcher answers false for a command it does not know.
      if (!app.dispatcher()(app, call)) call.reject("Command " + name + " not found");
    } catch (...) {
      reject_current_exception(call);
    }
    return;
  }
  const auto [service, operation] = service_operation(name);
  // Arguments are checked before the operation sees them, and whatever it
  // throws is its answer: no call can end the editor.
  try {
    // Operations without specs go unchecked; a failed check throws ArgError into the catch below.
    if (const auto* specs = service_arg_specs(service, operation)) check_args(call, *specs);
    // A registered Service is tried before the core services of the same name.
    if (Service* s = app.service(service)) {
      s->handle(app, operation, call);
    } else if (!handle_core_service(app, service, operation, call)) {
      call.reject(name + " not supported by this host");
    }
  } catch (...) {
    reject_current_exception(call);
  }
}

}  // namespace quillavent_shell
