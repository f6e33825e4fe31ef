// The arguments of every shell-service operation, checked by the channel before
// the operation runs, so that a value of the wrong kind is refused with the
// argument-error text and never reaches the code that uses it.
#include <map>
#include <utility>

#include "shell/call_args.hpp"

namespace quillavent_shell {
namespace {

using K = ArgKind;
using Specs = std::vector<ArgSpec>;
using Table = std::map<std::pair<std::string_view, std::string_view>, Specs>;

void add(Table& t, std::string_view service, std::initializer_list<std::string_view> operations, const Specs& specs) {
  for (std::string_view op : operations) t[{service, op}] = specs;
}

Table build() {
  Table t;
  add(t, "app",
      {"name", "version", "identifier", "shell_version", "bundle_type", "supports_multiple_windows",
       "register_listener", "remove_listener"},
      {});

  add(t, "event", {"listen"}, {{"event", K::Text}, {"target", K::Text}});
  add(t, "event", {"unlisten"}, {{"event", K::Text}, {"id", K::Handle}});
  add(t, "event", {"emit"}, {{"event", K::Text, true}, {"payload", K::Any}});
  add(t, "event", {"emit_to"}, {{"event", K::Text, true}, {"target", K::Text}, {"payload", K::Any}});

  add(t, "path", {"resolve_directory"}, {{"directory", K::Text, true}, {"path", K::Text}});
  add(t, "path", {"resolve", "join"}, {{"paths", K::Texts, true}});
  add(t, "path", {"normalize", "dirname", "extname", "is_absolute"}, {{"path", K::Text, true}});
  add(t, "path", {"basename"}, {{"path", K::Text, true}, {"ext", K::Text}});

  add(t, "window",
      {"get_all_windows", "title", "theme", "scale_factor", "inner_position", "outer_position", "inner_size",
       "outer_size", "cursor_position", "current_monitor", "primary_monitor", "available_monitors", "is_fullscreen",
       "is_maximized", "is_minimized", "is_focused", "is_decorated", "is_resizable", "is_maximizable",
       "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top", "activity_name",
       "scene_identifier", "toggle_maximize_from_drag_region"},
      {{"label", K::Text}});
  add(t, "window", {"monitor_from_point"}, {{"label", K::Text}, {"x", K::Number, true}, {"y", K::Number, true}});
  add(t, "webview", {"get_all_webviews", "webview_position", "webview_size", "toggle_devtools"}, {{"label", K::Text}});

  add(t, "menu", {"new"},
      {{"kind", K::Text}, {"id", K::Text}, {"text", K::Text}, {"enabled", K::Bool}, {"checked", K::Bool},
       {"accelerator", K::Text}, {"predefined", K::Text}, {"items", K::Handles}});
  add(t, "menu", {"create_default"}, {});
  const ArgSpec menu{"rid", K::Handle, true};
  add(t, "menu",
      {"items", "text", "is_enabled", "is_checked", "set_as_app_menu", "set_as_window_menu", "set_as_help_menu",
       "set_as_windows_menu", "popup"},
      {menu});
  add(t, "menu", {"get"}, {menu, {"id", K::Text, true}});
  add(t, "menu", {"append", "prepend"}, {menu, {"items", K::Handles, true}});
  add(t, "menu", {"insert"}, {menu, {"items", K::Handles, true}, {"position", K::Integer, true}});
  add(t, "menu", {"remove"}, {menu, {"item", K::Handle, true}});
  add(t, "menu", {"remove_at"}, {menu, {"position", K::Integer, true}});
  add(t, "menu", {"set_text"}, {menu, {"text", K::Text, true}});
  add(t, "menu", {"set_enabled"}, {menu, {"enabled", K::Bool, true}});
  add(t, "menu", {"set_checked"}, {menu, {"checked", K::Bool, true}});
  add(t, "menu", {"set_accelerator"}, {menu, {"accelerator", K::Text}});
  add(t, "menu", {"set_icon"}, {menu, {"icon", K::Handle}});

  add(t, "tray", {"new"},
      {{"id", K::Text}, {"icon", K::Handle}, {"tooltip", K::Text}, {"title", K::Text}, {"menu", K::Handle},
       {"menuOnLeftClick", K::Bool}});
  add(t, "tray", {"get_by_id", "remove_by_id"}, {{"id", K::Text, true}});
  const ArgSpec tray{"rid", K::Handle, true};
  add(t, "tray", {"set_icon"}, {tray, {"icon", K::Handle}});
  add(t, "tray", {"set_icon_as_template"}, {tray, {"asTemplate", K::Bool}});
  add(t, "tray", {"set_menu"}, {tray, {"menu", K::Handle}});
  add(t, "tray", {"set_title"}, {tray, {"title", K::Text}});
  add(t, "tray", {"set_tooltip"}, {tray, {"tooltip", K::Text}});
  add(t, "tray", {"set_visible"}, {tray, {"visible", K::Bool}});
  add(t, "tray", {"set_temp_dir_path"}, {tray, {"path", K::Text}});
  add(t, "tray", {"set_menu_on_left_click", "set_show_menu_on_left_click"}, {tray, {"onLeft", K::Bool}});

  const Specs image{{"width", K::Extent, true}, {"height", K::Extent, true}, {"rgba", K::Bytes, true}};
  add(t, "image", {"new"}, image);
  add(t, "image", {"from_bytes"}, {{"bytes", K::Bytes, true}});
  add(t, "image", {"from_path"}, {{"path", K::Text, true}});
  add(t, "image", {"rgba", "size"}, {{"rid", K::Handle, true}});
  add(t, "resources", {"close"}, {{"rid", K::Handle, true}});

  add(t, "dialog", {"message"},
      {{"message", K::Text}, {"title", K::Text}, {"kind", K::Text}, {"buttons", K::Text}, {"okLabel", K::Text},
       {"cancelLabel", K::Text}});
  const Specs file_dialog{{"options", K::Object},
                          {"options.title", K::Text},
                          {"options.defaultPath", K::Text},
                          {"options.filters", K::Filters}};
  Specs open = file_dialog;
  open.push_back({"options.multiple", K::Bool});
  open.push_back({"options.directory", K::Bool});
  add(t, "dialog", {"open"}, open);
  add(t, "dialog", {"save"}, file_dialog);

  add(t, "opener", {"open_url"}, {{"url", K::Text, true}});

  add(t, "clipboard", {"read_text", "read_image"}, {});
  add(t, "clipboard", {"write_text"}, {{"text", K::Text, true}});
  add(t, "clipboard", {"write_image"}, image);

  const ArgSpec store{"path", K::Text, true};
  add(t, "store", {"load"}, {store, {"autoSave", K::Bool}});
  add(t, "store", {"get_store", "clear", "reset", "keys", "values", "entries", "length", "reload", "save"}, {store});
  add(t, "store", {"get", "has", "delete"}, {store, {"key", K::Text, true}});
  add(t, "store", {"set"}, {store, {"key", K::Text, true}, {"value", K::Any}});

  add(t, "fs", {"read_file", "read_text_file", "read_text_file_lines", "read_dir", "exists"}, {{"path", K::Text, true}});
  add(t, "fs", {"mkdir"}, {{"path", K::Text, true}, {"recursive", K::Bool}});
  add(t, "fs", {"read_text_file_lines_next"}, {{"id", K::Handle, true}});
  return t;
}

const Table& table() {
  static const Table t = build();
  return t;
}

}  // namespace

const std::vector<ArgSpec>* service_arg_specs(std::string_view service, std::string_view operation) {
  auto it = table().find({service, operation});
  return it == table().end() ? nullptr : &it->second;
}

std::vector<ServiceOperation> service_operations() {
  std::vector<ServiceOperation> out;
  for (const auto& [key, specs] : table()) out.push_back({key.first, key.second, &specs});
  return out;
}

}  // namespace quillavent_shell
