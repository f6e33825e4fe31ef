#include "lib/dispatcher.hpp"

#include <array>

#include "lib/args.hpp"
#include "lib/dialogs.hpp"
#include "lib/file_commands.hpp"
#include "lib/fonts.hpp"
#include "lib/pending_open.hpp"
#include "native_menu/native_menu.hpp"
#include "sidebar_plugins/sidebar_plugins.hpp"
#include "printing/cups/cups.hpp"
#include "printing/printing.hpp"
#include "user_resources/user_resources.hpp"

namespace quillavent_lib {
namespace {
using quillavent_shell::App;
using quillavent_shell::Invocation;
using quillavent_shell::Json;

template <class T>
void answer(const Invocation& call, std::variant<T, CommandError> r) {
  if (auto* err = std::get_if<CommandError>(&r))
    call.reject(err->text);
  else if constexpr (std::is_same_v<T, quillavent_shell::Bytes>)
    call.resolve_bytes(std::move(std::get<T>(r)));
  else if constexpr (std::is_same_v<T, quillavent_shell::SealedBuffer>)
    call.resolve_json_text(std::move(std::get<T>(r)));
  else if constexpr (std::is_same_v<T, quillavent_shell::UniqueFd>)
    call.resolve_file(std::move(std::get<T>(r)));
  else
    call.resolve(std::move(std::get<T>(r)));
}

void cmd_read_file_raw(App&, Invocation& call) { answer(call, read_file_raw(required_string(call, "path"))); }
void cmd_read_file_bytes(App&, Invocation& call) { answer(call, read_file_bytes(required_string(call, "path"))); }
void cmd_read_file_base64(App&, Invocation& call) { answer(call, read_file_base64(required_string(call, "path"))); }

void cmd_save_file(App&, Invocation& call) {
  if (const auto part = call.headers().get("X-Quillavent-Write")) {
    auto r = save_file_part(call.headers().get("X-Quillavent-Path"), *part, call.has_raw_body(), call.body());
    if (auto* err = std::get_if<CommandError>(&r))
      call.reject(err->text);
    else if (const auto number = std::get<std::optional<std::uint64_t>>(r))
      call.resolve(*number);
    else
      call.resolve(nullptr);
    return;
  }
  const auto error = save_file(call.headers().get("X-Quillavent-Path"), call.has_raw_body(), call.body());
  if (error)
    call.reject(*error);
  else
    call.resolve(nullptr);
}

void cmd_get_app_version(App& app, Invocation& call) { call.resolve(app.context().package.version.to_string()); }

void cmd_list_system_fonts(App&, Invocation& call) { call.resolve(font_entries_json(list_system_fonts())); }

void cmd_take_pending_open_files(App& app, Invocation& call) { call.resolve(take_pending_open_files(app)); }

void cmd_exit_app(App& app, Invocation& call) {
  app.exit(0);
  call.resolve(nullptr);
}

void cmd_emit_menu_action(App& app, Invocation& call) {
  if (const auto err = emit_menu_action(app, required_value(call, "payload")))
    call.reject(*err);
  else
    call.resolve(nullptr);
}

void cmd_user_resource_path(App& app, Invocation& call) {
  answer(call, user_resources::user_resource_path(app, required_string(call, "name")));
}

void cmd_list_user_resources(App& app, Invocation& call) {
  auto r = user_resources::list_user_resources(app);
  if (auto* err = std::get_if<CommandError>(&r))
    call.reject(err->text);
  else
    call.resolve(user_resources::to_json(std::get<0>(r)));
}

void cmd_delete_user_resource(App& app, Invocation& call) {
  auto r = user_resources::delete_user_resource(app, required_string(call, "name"));
  if (auto* err = std::get_if<CommandError>(&r))
    call.reject(err->text);
  else
    call.resolve(nullptr);
}

void cmd_ensure_resources_directory(App& app, Invocation& call) {
  answer(call, user_resources::ensure_resources_directory(app));
}

void cmd_ensure_plugins_directory(App& app, Invocation& call) {
  answer(call, sidebar_plugins::ensure_plugins_directory(app));
}

void cmd_discover_sidebar_plugins(App& app, Invocation& call) {
  answer(call, sidebar_plugins::discover_sidebar_plugins_command(app));
}

// Raw bytes, or with `base64` true the bytes as base64 text (for a data URL).
void cmd_read_plugin_file(App& app, Invocation& call) {
  const std::string path = required_string(call, "path");
  const bool as_base64 = optional_bool(call, "base64").value_or(false);
  auto r = sidebar_plugins::read_plugin_file(app, path);
  if (auto* err = std::get_if<CommandError>(&r))
    call.reject(err->text);
  else if (as_base64)
    call.resolve(base64_encode(std::get<quillavent_shell::Bytes>(r)));
  else
    call.resolve_bytes(std::move(std::get<quillavent_shell::Bytes>(r)));
}

void cmd_install_native_menu(App&, Invocation& call) {
  required_value(call, "spec");  // the channel's own texts for a missing key or a raw body
  if (const auto err = read_native_menu_spec(call.json_text()))
    call.reject("invalid args `spec` for command `quillavent_install_native_menu`: " + *err);
  else
    call.resolve(nullptr);
}

void cmd_list_printers(App&, Invocation& call) { call.resolve(printing::to_json(printing::cups::list_printers())); }

void cmd_submit_print_job(App&, Invocation& call) {
  answer(call, printing::submit_print_job(call.headers().get("X-Quillavent-Print"), call.has_raw_body(), call.body()));
}

struct Command {
  std::string_view name;
  bool task;
  void (*run)(App&, Invocation&);
};

constexpr std::array kCommands{
    Command{"open_files", true, open_files},
    Command{"pick_save_path", true, pick_save_path},
    Command{"confirm_dialog", true, confirm_dialog},
    Command{"read_file_raw", false, cmd_read_file_raw},
    Command{"read_file_bytes", false, cmd_read_file_bytes},
    Command{"read_file_base64", false, cmd_read_file_base64},
    Command{"save_file", false, cmd_save_file},
    Command{"get_app_version", false, cmd_get_app_version},
    Command{"list_system_fonts", false, cmd_list_system_fonts},
    Command{"take_pending_open_files", false, cmd_take_pending_open_files},
    Command{"quillavent_exit_app", false, cmd_exit_app},
    Command{"quillavent_install_native_menu", false, cmd_install_native_menu},
    Command{"quillavent_emit_menu_action", false, cmd_emit_menu_action},
    Command{"ensure_plugins_directory", false, cmd_ensure_plugins_directory},
    Command{"discover_sidebar_plugins_command", false, cmd_discover_sidebar_plugins},
    Command{"read_plugin_file", false, cmd_read_plugin_file},
    Command{"list_printers", false, cmd_list_printers},
    Command{"submit_print_job", false, cmd_submit_print_job},
    Command{"ensure_resources_directory", false, cmd_ensure_resources_directory},
    Command{"list_user_resources", false, cmd_list_user_resources},
    Command{"user_resource_path", false, cmd_user_resource_path},
    Command{"delete_user_resource", false, cmd_delete_user_resource},
};

// Whatever a command throws becomes its one answer; nothing ends the editor.
void run_bound(const Command& c, App& app, Invocation& call) {
  try {
    c.run(app, call);
  } catch (...) {
    quillavent_shell::reject_current_exception(call);
  }
}

}  // namespace

bool dispatch_command(App& app, Invocation& call) {
  for (const Command& c : kCommands) {
    if (c.name != call.command()) continue;
    if (!c.task) {
      run_bound(c, app, call);
    } else {
      app.runtime().spawn([&c, &app, task_call = std::move(call)]() mutable { run_bound(c, app, task_call); });
    }
    return true;
  }
  return false;
}

std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (const Command& c : kCommands) names.push_back(c.name);
  return names;
}

}  // namespace quillavent_lib
