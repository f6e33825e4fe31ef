#include "shell/menu_graph.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace quillavent_shell {
namespace {

// Handles are never negative, so this one stands for a menu not made yet.
constexpr int kNotYetMade = -1;

// The first item below the root that passes the test, in reading order.
template <class Test>
int first_below(const MenuLookup& lookup, int root, Test test) {
  struct Level {
    std::vector<int> children;
    std::size_t next = 0;
  };
  std::vector<Level> stack;
  std::unordered_set<int> seen{root};
  if (auto node = lookup(root)) stack.push_back({std::move(node->children)});
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    const int handle = top.children[top.next++];
    auto child = lookup(handle);
    if (!child) continue;
    if (test(handle, *child)) return handle;
    if (seen.insert(handle).second) stack.push_back({std::move(child->children)});
  }
  return 0;
}

}  // namespace

bool menu_holds(const MenuLookup& lookup, int root, int wanted) {
  return root == wanted || first_below(lookup, root, [&](int handle, const MenuGraphNode&) { return handle == wanted; });
}

int menu_find_by_id(const MenuLookup& lookup, int root, std::string_view id) {
  return first_below(lookup, root, [&](int, const MenuGraphNode& node) { return node.id == id; });
}

MenuShape menu_shape(const MenuLookup& lookup, int root) {
  const MenuShape over{kMaxMenuItems + 1, kMaxMenuDepth + 1};
  const auto add = [](MenuShape& to, const MenuShape& child) {
    to.items = std::min(to.items + 1 + child.items, kMaxMenuItems + 1);
    to.depth = std::min(std::max(to.depth, child.depth + 1), kMaxMenuDepth + 1);
  };
  struct Level {
    int handle;
    std::vector<int> children;
    std::size_t next = 0;
    MenuShape shape;
  };
  auto node = lookup(root);
  if (!node || !node->container) return {};
  std::unordered_map<int, MenuShape> known;
  std::unordered_set<int> open{root};
  std::vector<Level> stack;
  stack.push_back({root, std::move(node->children), 0, {}});
  while (true) {
    Level& top = stack.back();
    if (top.next == top.children.size()) {
      MenuShape done = top.shape;
      done.depth = std::max<std::size_t>(done.depth, 1);
      known.emplace(top.handle, done);
      open.erase(top.handle);
      stack.pop_back();
      if (stack.empty()) return done;
      add(stack.back().shape, done);
      continue;
    }
    const int handle = top.children[top.next++];
    auto child = lookup(handle);
    if (!child) continue;
    if (open.contains(handle)) return over;
    if (auto it = known.find(handle); it != known.end()) {
      add(top.shape, it->second);
    } else if (!child->container) {
      add(top.shape, MenuShape{});
    } else {
      open.insert(handle);
      stack.push_back({handle, std::move(child->children), 0, {}});
    }
  }
}

std::optional<std::string> menu_show_refusal(const MenuLookup& lookup, int root) {
  const MenuShape shape = menu_shape(lookup, root);
  if (shape.items > kMaxMenuItems)
    return "a menu may show at most " + std::to_string(kMaxMenuItems) +
           " items, an item it holds in several places counted in each";
  if (shape.depth > kMaxMenuDepth)
    return "a menu may nest at most " + std::to_string(kMaxMenuDepth) + " levels of menus";
  return std::nullopt;
}

std::optional<std::string> menu_insert_refusal(const MenuLookup& lookup, int menu, std::span<const int> items,
                                               int shown) {
  for (int item : items)
    if (menu_holds(lookup, item, menu)) return "a menu cannot hold itself";
  // Measured as if the items had joined; nothing changes unless they may.
  const MenuLookup grown = [&](int handle) {
    auto node = lookup(handle);
    if (node && handle == menu) node->children.insert(node->children.end(), items.begin(), items.end());
    return node;
  };
  if (auto refusal = menu_show_refusal(grown, menu)) return refusal;
  if (shown != 0 && shown != menu && menu_holds(lookup, shown, menu)) return menu_show_refusal(grown, shown);
  return std::nullopt;
}

std::optional<std::string> new_menu_refusal(const MenuLookup& lookup, std::span<const int> items) {
  const MenuLookup with_new = [&](int handle) -> std::optional<MenuGraphNode> {
    if (handle == kNotYetMade) return MenuGraphNode{true, std::vector<int>(items.begin(), items.end()), {}};
    return lookup(handle);
  };
  return menu_show_refusal(with_new, kNotYetMade);
}

}  // namespace quillavent_shell
