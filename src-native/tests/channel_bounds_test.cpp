// What the channel takes in before any command runs, and what a menu the page
// builds may grow to: bodies bounded by their command's family, arguments by
// their nesting, callers checked before either, and menus refused at a cycle of
// any depth or past their item and nesting bounds, shared items counted each
// time they appear.
#include <gtest/gtest.h>

#include <map>

#include "shell/call_args.hpp"
#include "shell/menu_graph.hpp"
#include "shell/transfer.hpp"
#include "test_app.hpp"

using namespace quillavent_shell;

namespace {

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A JSON object of exactly `size` bytes: {"pad":"   ...   "}.
std::string object_of_size(std::size_t size) { return "{\"pad\":\"" + std::string(size - 10, ' ') + "\"}"; }

std::string refusal_of(const std::variant<Json, std::string>& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string();
}

}  // namespace

TEST(ChannelBounds, ArgumentsAreBoundedByTheirCommandsFamilyAndTheirNesting) {
  const std::string deep = "command get_app_version refused: its arguments nest more than 128 levels deep";
  const auto too_large = [](const std::string& command, const std::string& limit) {
    return "command " + command + " refused: its body is more than the " + limit + " allowed for this command";
  };
  struct Case {
    std::string command, text, refusal;
  };
  const Case cases[] = {
      {"get_app_version", nested(128), ""},
      {"get_app_version", nested(129), deep},
      {"get_app_version", "{\"a\":" + nested(127) + "}", ""},
      {"get_app_version", "{\"a\":" + nested(128) + "}", deep},
      // Never closed, and far deeper than any stack a recursive copy could take.
      {"get_app_version", std::string(100000, '['), deep},
      {"get_app_version", object_of_size(1 << 20), ""},
      {"get_app_version", object_of_size((1 << 20) + 1), too_large("get_app_version", "1 MiB")},
      {"plugin:store|set", object_of_size((1 << 20) + 1), too_large("plugin:store|set", "1 MiB")},
      {"quillavent_install_native_menu", object_of_size((1 << 20) + 1), too_large("quillavent_install_native_menu", "1 MiB")},
      {"plugin:image|new", object_of_size(64 << 20), ""},
      {"plugin:image|new", object_of_size((64 << 20) + 1), too_large("plugin:image|new", "64 MiB")},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal_of(read_args(c.command, c.text)), c.refusal) << c.command << " " << c.text.size();
  // Text that is not JSON binds as null, as before.
  EXPECT_EQ(std::get<Json>(read_args("get_app_version", "[1,")), Json(nullptr));
  // Whole files come as raw bodies of any size.
  EXPECT_EQ(body_limit("save_file"), SIZE_MAX);
  EXPECT_EQ(body_limit("submit_print_job"), SIZE_MAX);
}

// The large path refuses as the command scheme does, and a refused caller's
// arguments are never read: it gets the caller's refusal, not the body's.
TEST(ChannelBounds, TheLargePathRefusesTheCallerFirstThenTheBodyAndAnswersTheNextCallAtOnce) {
  TestApp t;
  const CallerInfo local{"quillavent://localhost", "quillavent://localhost/index.html", "main"};
  const CallerInfo plugin_frame{"null", "quillavent://localhost/index.html", "main"};
  const auto call = [&](const CallerInfo& caller, const std::string& command, std::string args) {
    TransferAnswer answer;
    route_transfer(*t.app, caller, TransferRequest{command, std::move(args), "{}", std::nullopt},
                   [&](TransferAnswer a) { answer = std::move(a); });
    return answer;
  };
  const std::string deep = std::string(100000, '[');
  const std::string large = object_of_size(50 << 20);
  for (const std::string* args : {&deep, &large}) {
    const TransferAnswer refused = call(plugin_frame, "read_file_raw", *args);
    EXPECT_EQ(refused.kind, "error");
    EXPECT_EQ(refused.text, "command read_file_raw refused: the caller is not the application's own content");
  }
  EXPECT_EQ(call(local, "read_file_raw", deep).text,
            "command read_file_raw refused: its arguments nest more than 128 levels deep");
  EXPECT_EQ(call(local, "read_file_raw", large).text,
            "command read_file_raw refused: its body is more than the 1 MiB allowed for this command");
  const TransferAnswer next = call(local, "get_app_version", "{}");
  EXPECT_EQ(next.kind, "json");
  EXPECT_EQ(next.text, "\"0.9.7\"");
}

namespace {

// Menus as a table of handles, as the menu service keeps them.
class Menus {
 public:
  int menu(std::vector<int> items = {}) { return add({true, std::move(items), {}}); }
  int item(std::string id = {}) { return add({false, {}, std::move(id)}); }
  void append(int menu, std::vector<int> items) {
    auto& children = nodes_.at(menu).children;
    children.insert(children.end(), items.begin(), items.end());
  }
  MenuLookup lookup() const {
    return [this](int handle) -> std::optional<MenuGraphNode> {
      const auto it = nodes_.find(handle);
      if (it == nodes_.end()) return std::nullopt;
      return it->second;
    };
  }
  // Each menu holding the one before it, the first holding a single item.
  std::vector<int> chain(std::size_t levels) {
    std::vector<int> menus{menu({item()})};
    while (menus.size() < levels) menus.push_back(menu({menus.back()}));
    return menus;
  }

 private:
  int add(MenuGraphNode node) {
    nodes_.emplace(next_, std::move(node));
    return next_++;
  }
  std::map<int, MenuGraphNode> nodes_;
  int next_ = 1;
};

const std::string kTooMany = "a menu may show at most 4096 items, an item it holds in several places counted in each";
const std::string kTooDeep = "a menu may nest at most 64 levels of menus";

}  // namespace

TEST(MenuBounds, ACycleIsRefusedAtAnyDepth) {
  Menus m;
  for (std::size_t levels : {1u, 2u, 40u, 64u}) {
    const auto chain = m.chain(levels);
    EXPECT_EQ(menu_insert_refusal(m.lookup(), chain.front(), std::vector{chain.back()}, 0),
              std::optional<std::string>("a menu cannot hold itself"))
        << levels;
  }
}

TEST(MenuBounds, SharedItemsCountEachTimeTheyAppear) {
  Menus m;
  // Each menu holding the one before it twice: 2 + 4 + ... items, doubling.
  int last = m.menu({m.item(), m.item()});
  std::size_t shown = 2;
  while (2 * (shown + 1) <= kMaxMenuItems) {
    EXPECT_EQ(new_menu_refusal(m.lookup(), std::vector{last, last}), std::nullopt);
    last = m.menu({last, last});
    shown = 2 * (shown + 1);
    EXPECT_EQ(menu_shape(m.lookup(), last).items, shown);
  }
  EXPECT_EQ(new_menu_refusal(m.lookup(), std::vector{last, last}), std::optional(kTooMany));

  // The bound exactly: 4096 appearances of one item are fine, one more is not.
  const int one = m.item();
  const int wide = m.menu(std::vector<int>(kMaxMenuItems, one));
  EXPECT_EQ(menu_show_refusal(m.lookup(), wide), std::nullopt);
  EXPECT_EQ(menu_insert_refusal(m.lookup(), wide, std::vector{one}, 0), std::optional(kTooMany));
}

TEST(MenuBounds, NestingIsBoundedAndTheMenuOnShowIsMeasuredWhenWhatItHoldsGrows) {
  Menus m;
  const auto chain = m.chain(kMaxMenuDepth);
  EXPECT_EQ(menu_show_refusal(m.lookup(), chain.back()), std::nullopt);
  EXPECT_EQ(new_menu_refusal(m.lookup(), std::vector{chain.back()}), std::optional(kTooDeep));

  // A small submenu, held 2000 times by the menu on show: growing it grows that menu.
  const int sub = m.menu({m.item()});
  const int bar = m.menu(std::vector<int>(2000, sub));
  EXPECT_EQ(menu_insert_refusal(m.lookup(), sub, std::vector{m.item(), m.item()}, 0), std::nullopt);
  EXPECT_EQ(menu_insert_refusal(m.lookup(), sub, std::vector{m.item(), m.item()}, bar), std::optional(kTooMany));
}

TEST(MenuBounds, ItemsAreFoundBelowAnyDepthInReadingOrder) {
  Menus m;
  auto chain = m.chain(50);
  const int deep = m.item("deep");
  m.append(chain.front(), {deep});
  EXPECT_EQ(menu_find_by_id(m.lookup(), chain.back(), "deep"), deep);
  // The first in reading order wins: an item, then what it holds, then its sibling.
  const int inner = m.item("x");
  const int later = m.item("x");
  const int sub = m.menu({inner});
  const int top = m.menu({sub, later});
  EXPECT_EQ(menu_find_by_id(m.lookup(), top, "x"), inner);
  EXPECT_EQ(menu_find_by_id(m.lookup(), top, "none"), 0);
}
