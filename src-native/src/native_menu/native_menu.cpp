#include "native_menu/native_menu.hpp"

#include <cstdio>

#include "lib/json_record.hpp"

namespace quillavent_lib {
using quillavent_shell::Json;

namespace {

extern const RecordSpec kItemSpec;
const RecordSpec kItemSpec{
    "struct NativeMenuItemSpec",
    {
        {"label", FieldType::Text, true},
        {"path", FieldType::U32List, false, Json::array()},
        {"submenu", FieldType::RecordList, false, Json::array(), &kItemSpec},
        {"accelerator", FieldType::OptionalText, false},
        {"enabled", FieldType::Bool, false, true},
        {"checked", FieldType::OptionalBool, false},
        {"separatorAfter", FieldType::Bool, false, false},
    },
    4,
};

const RecordSpec kTopSpec{
    "struct NativeMenuTopSpec",
    {{"title", FieldType::Text, true}, {"items", FieldType::RecordList, true, nullptr, &kItemSpec}},
    2,
};

const RecordSpec kInstallSpec{
    "struct NativeMenuInstallSpec",
    {{"menus", FieldType::RecordList, true, nullptr, &kTopSpec}, {"hideHtmlMenuBar", FieldType::Bool, false, false}},
    1,
};

}  // namespace

std::optional<std::string> read_native_menu_spec(std::string_view arguments_text) {
  auto r = read_record_member(arguments_text, "spec", kInstallSpec);
  if (auto* err = std::get_if<std::string>(&r)) return *err;
  return std::nullopt;
}

bool request_quit(quillavent_shell::App& app) {
  return app.emit_to("main", "quillavent:quit-requested", Json::object());
}

std::optional<std::vector<std::uint32_t>> parse_menu_item_path(std::string_view id) {
  constexpr std::string_view kPrefix = "qv/menu/";
  if (!id.starts_with(kPrefix)) return std::nullopt;
  id.remove_prefix(kPrefix.size());
  std::vector<std::uint32_t> path;
  while (!id.empty()) {
    const auto slash = id.find('/');
    std::string_view piece = id.substr(0, slash);
    id = slash == std::string_view::npos ? std::string_view{} : id.substr(slash + 1);
    if (piece.empty()) continue;
    if (piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : piece) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > 0xffffffffULL) return std::nullopt;
    }
    path.push_back(static_cast<std::uint32_t>(value));
  }
  if (path.size() < 2) return std::nullopt;
  return path;
}

std::optional<std::string> emit_menu_action(quillavent_shell::App& app, const Json& payload) {
  return app.emit_to_checked("main", "quillavent:menu-action", payload);
}

void handle_menu_activation(quillavent_shell::App& app, const std::string& item_id) {
  if (item_id == "qv/app/quit") {
    request_quit(app);
    return;
  }
  const auto path = parse_menu_item_path(item_id);
  if (!path || !app.window("main")) return;
  if (const auto err = emit_menu_action(app, Json{{"path", *path}}))
    std::fprintf(stderr, "quillavent: menu dispatch failed: %s\n", err->c_str());
}

}  // namespace quillavent_lib
