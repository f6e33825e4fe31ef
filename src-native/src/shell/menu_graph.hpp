#pragma once
// The menus the page builds item by item, as a graph of handles: a menu or a
// submenu holds items by handle, and one item may be held in several places
// and several times. Every walk here visits each item once and never recurses,
// whatever the page built. No GTK here, so the fuzz target reaches it.
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillavent_shell {

struct MenuGraphNode {
  bool container = false;  // a menu or a submenu: its items are shown
  std::vector<int> children;
  std::string id;
};

// The item behind a handle; none for a handle that names no menu item.
using MenuLookup = std::function<std::optional<MenuGraphNode>(int handle)>;

// Whether the root is the wanted item or holds it at any depth.
bool menu_holds(const MenuLookup& lookup, int root, int wanted);

// The first item below the root with the id, in the order a reader meets
// them (an item, what it holds, then its next sibling); 0 for none.
int menu_find_by_id(const MenuLookup& lookup, int root, std::string_view id);

// GTK makes a widget for every item it shows and nests submenus by recursion,
// so what one menu may show is bounded on both counts. The app's own menus
// need a tenth of either.
inline constexpr std::size_t kMaxMenuItems = 4096;
inline constexpr std::size_t kMaxMenuDepth = 64;

struct MenuShape {
  std::size_t items = 0;  // the widgets showing it makes: a shared item once per appearance
  std::size_t depth = 0;  // levels of menus, its own included
};

// What showing the root would make, each count held just above its bound once
// past it; a cycle measures as past both.
MenuShape menu_shape(const MenuLookup& lookup, int root);

// Why the root may not be shown; none when it may.
std::optional<std::string> menu_show_refusal(const MenuLookup& lookup, int root);

// Why the items may not join the menu: one of them holds the menu, or the menu
// or the one on show (0 for none) would grow too large to show. None when they may.
std::optional<std::string> menu_insert_refusal(const MenuLookup& lookup, int menu, std::span<const int> items,
                                               int shown);

// Why a new menu holding the items could not be shown; none when it could.
std::optional<std::string> new_menu_refusal(const MenuLookup& lookup, std::span<const int> items);

}  // namespace quillavent_shell
