#include "shell/channel.hpp"

#include "shell/call_args.hpp"

namespace quillavent_shell {
namespace {

constexpr std::string_view kOrigin = "quillavent://localhost";
constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

Json parse_args(std::string_view text) {
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  return parsed.is_discarded() ? Json(nullptr) : parsed;
}

bool is_local_content(const CallerInfo& caller) {
  return caller.origin == kOrigin && caller.view_uri.starts_with(std::string(kOrigin) + "/");
}

void route_call(App& app, const CallerInfo& caller, Invocation& call) {
  const std::string& name = call.command();
  if (!is_local_content(caller)) {
    call.reject("command " + name + " refused: the caller is not the application's own content");
    return;
  }
  if (!name.starts_with(kPluginPrefix)) {
    try {
      if (!app.dispatcher()(app, call)) call.reject("Command " + name + " not found");
    } catch (...) {
      reject_current_exception(call);
    }
    return;
  }
  const std::string_view key = std::string_view(name).substr(kPluginPrefix.size());
  const auto bar = key.find('|');
  const std::string_view service = bar == std::string_view::npos ? key : key.substr(0, bar);
  const std::string_view operation = bar == std::string_view::npos ? std::string_view{} : key.substr(bar + 1);
  const auto& capability = app.context().capability;
  if (caller.window_label != capability.window || !capability.grants_operation(service, operation)) {
    call.reject(name + " not allowed: the access-control list does not allow this operation");
    return;
  }
  // Arguments are checked before the operation sees them, and whatever it
  // throws is its answer: no call can end the editor.
  try {
    if (const auto* specs = service_arg_specs(service, operation)) check_args(call, *specs);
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
