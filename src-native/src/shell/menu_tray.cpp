// The shell's menu and tray services: menus the page builds item by item, shown
// as the window's menu bar or as a pop-up, and status icons. Choosing an item
// reaches the menu activation hook with the item's id.
#include <algorithm>
#include <optional>

#include "shell/call_args.hpp"
#include "shell/menu_graph.hpp"
#include "shell/resources.hpp"

namespace quillavent_shell {

struct MenuNode {
  std::string kind;  // Menu, Submenu, MenuItem, Check, Icon, Predefined
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;
  std::string predefined;  // "separator" for a rule
  std::shared_ptr<GdkPixbuf> icon;
  std::vector<int> children;  // handles
};

struct TrayIcon {
  std::string id;
  GtkStatusIcon* icon = nullptr;
  int menu = 0;
  bool menu_on_left_click = true;
  bool template_icon = false;
  std::string temp_dir;
  ~TrayIcon() {
    if (icon) g_object_unref(icon);
  }
};

namespace {

int g_window_menu = 0;  // the handle shown as the main window's menu bar
int g_next_item = 1;

int int_arg(const Json& a, const char* key) {
  return a.is_object() && a.contains(key) && a[key].is_number_integer() ? a[key].get<int>() : 0;
}
std::string text_arg(const Json& a, const char* key, std::string fallback = "") {
  return a.is_object() && a.contains(key) && a[key].is_string() ? a[key].get<std::string>() : fallback;
}
std::vector<int> handles_arg(const Json& a, const char* key) {
  std::vector<int> out;
  if (a.is_object() && a.contains(key) && a[key].is_array())
    for (const Json& v : a[key])
      if (v.is_number_integer()) out.push_back(v.get<int>());
  return out;
}

bool is_container(std::string_view kind) { return kind == "Menu" || kind == "Submenu"; }
bool is_container(const MenuNode& n) { return is_container(n.kind); }

// GTK shows "_" as a mnemonic mark; the page's texts use "&" for that and "&&"
// for a literal ampersand.
std::string gtk_label(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      out += "__";
    } else if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else {
      out += text[i];
    }
  }
  return out;
}

// "CmdOrCtrl+Shift+KeyN" as GTK writes accelerators: "<Primary><Shift>n".
std::string gtk_accelerator(const std::string& text) {
  std::string out, key;
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto plus = text.find('+', start);
    std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
    start = plus == std::string::npos ? text.size() + 1 : plus + 1;
    if (part == "CmdOrCtrl" || part == "Ctrl" || part == "Control" || part == "CommandOrControl") out += "<Primary>";
    else if (part == "Shift") out += "<Shift>";
    else if (part == "Alt" || part == "Option") out += "<Alt>";
    else if (part.starts_with("Key") && part.size() == 4) key = std::string(1, static_cast<char>(std::tolower(part[3])));
    else if (part.starts_with("Digit") && part.size() == 6) key = part.substr(5);
    else if (part == "Plus") key = "plus";
    else if (part == "Minus") key = "minus";
    else if (part == "Space") key = "space";
    else if (!part.empty()) key = part;
  }
  return key.empty() ? "" : out + key;
}

void on_item_activate(GtkMenuItem* item, gpointer data) {
  auto* app = static_cast<App*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qv-id"));
  const int handle = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "qv-handle"));
  if (GTK_IS_CHECK_MENU_ITEM(item)) {
    if (auto node = resources().get<MenuNode>(handle))
      node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item));
  }
  if (id && app->menu_hook()) app->menu_hook()(*app, id);
}

GtkWidget* build_item(App& app, int handle);

void fill(App& app, GtkMenuShell* shell, const MenuNode& node) {
  for (int child : node.children)
    if (GtkWidget* w = build_item(app, child)) gtk_menu_shell_append(shell, w);
}

GtkWidget* build_item(App& app, int handle) {
  auto node = resources().get<MenuNode>(handle);
  if (!node) return nullptr;
  if (node->kind == "Predefined" && node->predefined == "separator") return gtk_separator_menu_item_new();
  GtkWidget* item = node->kind == "Check" ? gtk_check_menu_item_new_with_mnemonic(gtk_label(node->text).c_str())
                                          : gtk_menu_item_new_with_mnemonic(gtk_label(node->text).c_str());
  if (node->kind == "Check") gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
  gtk_widget_set_sensitive(item, node->enabled);
  if (!node->accelerator.empty()) {
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(gtk_accelerator(node->accelerator).c_str(), &key, &mods);
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); label && GTK_IS_ACCEL_LABEL(label) && key)
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
  }
  if (is_container(*node)) {
    GtkWidget* sub = gtk_menu_new();
    fill(app, GTK_MENU_SHELL(sub), *node);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), sub);
  } else {
    g_object_set_data_full(G_OBJECT(item), "qv-id", g_strdup(node->id.c_str()), g_free);
    g_object_set_data(G_OBJECT(item), "qv-handle", GINT_TO_POINTER(handle));
    // Checked state is set before connecting, so building does not count as a choice.
    g_signal_connect(item, node->kind == "Check" ? "toggled" : "activate", G_CALLBACK(on_item_activate), &app);
  }
  return item;
}

GtkShellWindow* main_window(App& app) {
  auto& windows = app.impl().windows;
  return windows.empty() ? nullptr : windows.front().get();
}

void refresh_window_menu(App& app) {
  GtkShellWindow* w = main_window(app);
  if (!w) return;
  auto root = resources().get<MenuNode>(g_window_menu);
  if (!root) {
    w->set_menu_bar(nullptr);
    return;
  }
  GtkWidget* bar = gtk_menu_bar_new();
  fill(app, GTK_MENU_SHELL(bar), *root);
  w->set_menu_bar(bar);
}

std::optional<MenuGraphNode> lookup_node(int handle) {
  auto node = resources().get<MenuNode>(handle);
  if (!node) return std::nullopt;
  return MenuGraphNode{is_container(*node), node->children, node->id};
}

int new_node(const Json& a) {
  auto node = std::make_shared<MenuNode>();
  node->kind = text_arg(a, "kind", "MenuItem");
  node->id = text_arg(a, "id", "qv/item/" + std::to_string(g_next_item++));
  node->text = text_arg(a, "text");
  node->enabled = !(a.is_object() && a.contains("enabled") && a["enabled"].is_boolean()) || a["enabled"].get<bool>();
  node->checked = a.is_object() && a.contains("checked") && a["checked"].is_boolean() && a["checked"].get<bool>();
  node->accelerator = text_arg(a, "accelerator");
  node->predefined = text_arg(a, "predefined");
  node->children = handles_arg(a, "items");
  return resources().add(node);
}

int default_menu() {
  const int quit = new_node(Json{{"kind", "MenuItem"}, {"id", "qv/app/quit"}, {"text", "&Quit"},
                                 {"accelerator", "CmdOrCtrl+KeyQ"}});
  const int file = new_node(Json{{"kind", "Submenu"}, {"text", "&File"}, {"items", {quit}}});
  const int help = new_node(Json{{"kind", "Submenu"}, {"text", "&Help"}, {"items", Json::array()}});
  return new_node(Json{{"kind", "Menu"}, {"items", {file, help}}});
}

Json describe(int handle) {
  auto n = resources().get<MenuNode>(handle);
  if (!n) return nullptr;
  return {{"rid", handle}, {"id", n->id}, {"kind", n->kind}, {"text", n->text}};
}

// Shows the menu at the pointer, unless it is too large to show.
std::optional<std::string> popup_menu(App& app, int handle);

}  // namespace

bool handle_menu_service(App& app, std::string_view op, Invocation& call) {
  const Json& a = call.args();
  if (op == "new") {
    if (is_container(text_arg(a, "kind", "MenuItem"))) {
      if (auto refusal = new_menu_refusal(lookup_node, handles_arg(a, "items"))) {
        call.reject(std::move(*refusal));
        return true;
      }
    }
    call.resolve(new_node(a));
    return true;
  }
  if (op == "create_default") {
    call.resolve(default_menu());
    return true;
  }
  const int handle = int_arg(a, "rid");
  auto node = resources().get<MenuNode>(handle);
  if (!node) {
    call.reject("no menu or menu item with that handle");
    return true;
  }
  bool changed = false;
  if (op == "get") {
    const int found = menu_find_by_id(lookup_node, handle, text_arg(a, "id"));
    call.resolve(found ? Json(found) : Json(nullptr));
  } else if (op == "items") {
    Json out = Json::array();
    for (int c : node->children) out.push_back(describe(c));
    call.resolve(out);
  } else if (op == "text") {
    call.resolve(node->text);
  } else if (op == "is_enabled") {
    call.resolve(node->enabled);
  } else if (op == "is_checked") {
    call.resolve(node->checked);
  } else if (op == "append" || op == "prepend" || op == "insert") {
    if (!is_container(*node)) {
      call.reject("only a menu or a submenu holds items");
      return true;
    }
    auto items = handles_arg(a, "items");
    if (auto refusal = menu_insert_refusal(lookup_node, handle, items, g_window_menu)) {
      call.reject(std::move(*refusal));
      return true;
    }
    std::size_t at = op == "append" ? node->children.size() : 0;
    if (op == "insert") at = std::min<std::size_t>(static_cast<std::size_t>(std::max(0, int_arg(a, "position"))), node->children.size());
    node->children.insert(node->children.begin() + static_cast<std::ptrdiff_t>(at), items.begin(), items.end());
    changed = true;
    call.resolve(nullptr);
  } else if (op == "remove") {
    const int item = int_arg(a, "item");
    const auto before = node->children.size();
    std::erase(node->children, item);
    changed = before != node->children.size();
    call.resolve(nullptr);
  } else if (op == "remove_at") {
    const int position = int_arg(a, "position");
    if (position < 0 || static_cast<std::size_t>(position) >= node->children.size()) {
      call.resolve(nullptr);
    } else {
      const int removed = node->children[static_cast<std::size_t>(position)];
      node->children.erase(node->children.begin() + position);
      changed = true;
      call.resolve(removed);
    }
  } else if (op == "set_text") {
    node->text = text_arg(a, "text");
    changed = true;
    call.resolve(nullptr);
  } else if (op == "set_enabled") {
    node->enabled = a.value("enabled", true);
    changed = true;
    call.resolve(nullptr);
  } else if (op == "set_checked") {
    node->checked = a.value("checked", false);
    changed = true;
    call.resolve(nullptr);
  } else if (op == "set_accelerator") {
    node->accelerator = text_arg(a, "accelerator");
    changed = true;
    call.resolve(nullptr);
  } else if (op == "set_icon") {
    node->icon = resources().get<GdkPixbuf>(int_arg(a, "icon"));
    changed = true;
    call.resolve(nullptr);
  } else if (op == "set_as_app_menu" || op == "set_as_window_menu") {
    if (auto refusal = menu_show_refusal(lookup_node, handle)) {
      call.reject(std::move(*refusal));
      return true;
    }
    // This desktop has no menu of the application apart from its window's.
    g_window_menu = handle;
    refresh_window_menu(app);
    call.resolve(nullptr);
  } else if (op == "set_as_help_menu" || op == "set_as_windows_menu") {
    // Only the application menus of other systems have such roles.
    call.resolve(nullptr);
  } else if (op == "popup") {
    if (auto refusal = popup_menu(app, handle))
      call.reject(std::move(*refusal));
    else
      call.resolve(nullptr);
  } else {
    return false;
  }
  if (changed && g_window_menu && menu_holds(lookup_node, g_window_menu, handle)) refresh_window_menu(app);
  return true;
}

namespace {

std::optional<std::string> popup_menu(App& app, int handle) {
  auto menu = resources().get<MenuNode>(handle);
  if (!menu) return std::nullopt;
  if (auto refusal = menu_show_refusal(lookup_node, handle)) return refusal;
  GtkWidget* popup = gtk_menu_new();
  fill(app, GTK_MENU_SHELL(popup), *menu);
  gtk_widget_show_all(popup);
  if (GtkShellWindow* w = main_window(app)) gtk_menu_attach_to_widget(GTK_MENU(popup), GTK_WIDGET(w->gtk_window()), nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(popup), nullptr);
  return std::nullopt;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void apply_icon(TrayIcon& t, const std::shared_ptr<GdkPixbuf>& icon) {
  if (icon)
    gtk_status_icon_set_from_pixbuf(t.icon, icon.get());
  else
    gtk_status_icon_set_from_icon_name(t.icon, "image-x-generic");
}
G_GNUC_END_IGNORE_DEPRECATIONS

std::shared_ptr<TrayIcon> tray_by_id(const std::string& id, int* handle) {
  std::shared_ptr<TrayIcon> found;
  resources().each([&](int h, Resource& r) {
    if (auto* t = std::get_if<std::shared_ptr<TrayIcon>>(&r); t && (*t)->id == id) {
      found = *t;
      if (handle) *handle = h;
    }
  });
  return found;
}

struct TrayContext {
  App* app;
  TrayIcon* tray;
};

}  // namespace

// GTK's status icon is deprecated but is the one tray icon GTK 3 has.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
bool handle_tray_service(App& app, std::string_view op, Invocation& call) {
  const Json& a = call.args();
  if (op == "new") {
    auto t = std::make_shared<TrayIcon>();
    t->id = text_arg(a, "id", "tray-" + std::to_string(g_next_item++));
    t->icon = gtk_status_icon_new();
    apply_icon(*t, resources().get<GdkPixbuf>(int_arg(a, "icon")));
    gtk_status_icon_set_tooltip_text(t->icon, text_arg(a, "tooltip").c_str());
    gtk_status_icon_set_title(t->icon, text_arg(a, "title").c_str());
    t->menu = int_arg(a, "menu");
    t->menu_on_left_click = member_or(a, "menuOnLeftClick", true);
    auto* context = new TrayContext{&app, t.get()};
    g_signal_connect_data(
        t->icon, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer d) {
          auto* c = static_cast<TrayContext*>(d);
          popup_menu(*c->app, c->tray->menu);
        }),
        context, [](gpointer d, GClosure*) { delete static_cast<TrayContext*>(d); }, GConnectFlags{});
    g_signal_connect(t->icon, "activate", G_CALLBACK(+[](GtkStatusIcon*, gpointer d) {
                       auto* c = static_cast<TrayContext*>(d);
                       if (c->tray->menu_on_left_click) popup_menu(*c->app, c->tray->menu);
                     }),
                     context);
    call.resolve(resources().add(t));
    return true;
  }
  if (op == "get_by_id" || op == "remove_by_id") {
    int handle = 0;
    auto t = tray_by_id(text_arg(a, "id"), &handle);
    if (op == "get_by_id") {
      call.resolve(t ? Json(handle) : Json(nullptr));
    } else {
      if (t) {
        gtk_status_icon_set_visible(t->icon, FALSE);
        resources().close(handle);
      }
      call.resolve(t != nullptr);
    }
    return true;
  }
  auto t = resources().get<TrayIcon>(int_arg(a, "rid"));
  if (!t) {
    call.reject("no tray icon with that handle");
    return true;
  }
  if (op == "set_icon") apply_icon(*t, resources().get<GdkPixbuf>(int_arg(a, "icon")));
  else if (op == "set_icon_as_template") t->template_icon = member_or(a, "asTemplate", false);
  else if (op == "set_menu") t->menu = int_arg(a, "menu");
  else if (op == "set_title") gtk_status_icon_set_title(t->icon, text_arg(a, "title").c_str());
  else if (op == "set_tooltip") gtk_status_icon_set_tooltip_text(t->icon, text_arg(a, "tooltip").c_str());
  else if (op == "set_visible") gtk_status_icon_set_visible(t->icon, member_or(a, "visible", true));
  else if (op == "set_temp_dir_path") t->temp_dir = text_arg(a, "path");
  else if (op == "set_show_menu_on_left_click" || op == "set_menu_on_left_click") t->menu_on_left_click = member_or(a, "onLeft", true);
  else return false;
  call.resolve(nullptr);
  return true;
}
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace quillavent_shell
