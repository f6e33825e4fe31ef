// Menus built item by item as a hostile page builds them: new menus and items,
// items appended anywhere (the menu itself, an outer menu, one item many times)
// and menus put on show. Beyond "no crash and no hang": whatever was let in,
// the menu on show holds no cycle and stays inside both bounds when counted
// the plain way, and every shape agrees with that count.
//
// Input: a program of small steps. Each step is an operation byte and its
// operands; a handle operand b names the b-th newest item, so "the last one
// twice, seventeen times over" is a few dozen bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "shell/menu_graph.hpp"

using namespace quillavent_shell;

namespace {

std::map<int, MenuGraphNode> g_nodes;

std::optional<MenuGraphNode> lookup(int handle) {
  const auto it = g_nodes.find(handle);
  if (it == g_nodes.end()) return std::nullopt;
  return it->second;
}

struct Plain {
  std::size_t items = 0, depth = 0;
  bool over = false;
};

// Counts what showing the handle makes by walking every appearance, stopping
// as soon as a bound is passed (a cycle passes the depth bound).
void count_plainly(int handle, std::size_t level, Plain& out) {
  const auto it = g_nodes.find(handle);
  if (it == g_nodes.end() || !it->second.container) return;
  if (level > kMaxMenuDepth) {
    out.over = true;
    return;
  }
  out.depth = std::max(out.depth, level);
  for (int child : it->second.children) {
    if (out.over || !g_nodes.contains(child)) continue;
    if (++out.items > kMaxMenuItems) {
      out.over = true;
      return;
    }
    count_plainly(child, level + 1, out);
  }
}

// The shape and the plain count of the handle agree; answers whether it is
// past a bound.
bool check(int handle) {
  Plain plain;
  count_plainly(handle, 1, plain);
  const MenuShape shape = menu_shape(lookup, handle);
  const bool shape_over = shape.items > kMaxMenuItems || shape.depth > kMaxMenuDepth;
  if (plain.over != shape_over) std::abort();
  if (!plain.over && (shape.items != plain.items || shape.depth != plain.depth)) std::abort();
  return plain.over;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_nodes.clear();
  int next = 1, shown = 0;
  std::size_t at = 0;
  const auto take = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  const auto handle = [&]() { return next - 1 - static_cast<int>(take()); };  // may name nothing
  const auto items = [&]() {
    std::vector<int> list(take() % 16);
    for (int& item : list) item = handle();
    return list;
  };
  while (at < size) {
    switch (take() % 5) {
      case 0: {  // a new menu holding items
        const auto held = items();
        if (!new_menu_refusal(lookup, held)) {
          g_nodes[next] = MenuGraphNode{true, held, {}};
          if (check(next)) std::abort();
          ++next;
        }
        break;
      }
      case 1:  // a new item
        g_nodes[next++] = MenuGraphNode{false, {}, std::to_string(take() % 4)};
        break;
      case 2: {  // items joining a menu
        const int menu = handle();
        const auto held = items();
        const auto it = g_nodes.find(menu);
        if (it == g_nodes.end() || !it->second.container) break;
        if (!menu_insert_refusal(lookup, menu, held, shown)) {
          it->second.children.insert(it->second.children.end(), held.begin(), held.end());
          if (check(menu)) std::abort();
        }
        break;
      }
      case 3: {  // a menu put on show
        const int menu = handle();
        if (!menu_show_refusal(lookup, menu)) shown = menu;
        break;
      }
      case 4: {  // an item looked up by id: found only where it is held
        const int menu = handle();
        const int found = menu_find_by_id(lookup, menu, std::to_string(take() % 4));
        if (found != 0 && (found == menu || !menu_holds(lookup, menu, found))) std::abort();
        break;
      }
    }
    if (shown != 0 && check(shown)) std::abort();
  }
  return 0;
}
