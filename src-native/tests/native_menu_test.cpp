/*
 * Tests the native menu commands: turning menu item ids into index paths, reading the install
 * command's layout argument strictly, and passing an emit's own failure text back. Each command
 * test builds a TestApp and compares the error string its answer carries.
 */
#include <gtest/gtest.h>

#include "native_menu/native_menu.hpp"
#include "test_app.hpp"

using quillavent_shell::Json;

TEST(NativeMenu, ItemIdsToPaths) {
  using Path = std::optional<std::vector<std::uint32_t>>;
  // Ids need the prefix qv/menu/ and at least two numeric segments. A leading plus and leading
  // zeros are accepted, empty segments are skipped, and each segment must fit 32 bits: 4294967295
  // passes and 4294967296 is rejected. A single segment, a lone sign or any other prefix yields
  // nullopt.
  const std::pair<std::string, Path> cases[] = {
      {"qv/menu/1/18", std::vector<std::uint32_t>{1, 18}},
      {"qv/menu/+1/018", std::vector<std::uint32_t>{1, 18}},
      {"qv/menu/1//18/", std::vector<std::uint32_t>{1, 18}},
      {"qv/menu/0/4294967295/2", std::vector<std::uint32_t>{0, 4294967295u, 2}},
      {"qv/menu/1", std::nullopt},
      {"qv/menu/1/-2", std::nullopt},
      {"qv/menu/1/x", std::nullopt},
      {"qv/menu/1/4294967296", std::nullopt},
      {"qv/menu/1/+", std::nullopt},
      {"other/1/2", std::nullopt},
      {"qv/app/quit", std::nullopt},
  };
  for (const auto& [id, path] : cases) EXPECT_EQ(quillavent_lib::parse_menu_item_path(id), path) << id;
}

TEST(NativeMenu, InstallReadsTheLayoutStrictly) {
  TestApp t;
  // Builds the Invocation directly so the raw args text goes along with the parsed Json. Error
  // columns count into that whole text: in {"spec": {}} column 11 is the brace that closes the
  // spec object.
  auto install = [&](const std::string& args_text) {
    auto answer = std::make_shared<Answer>();
    quillavent_shell::Invocation call("quillavent_install_native_menu", Json::parse(args_text), {},
                                      std::make_shared<CollectingReply>(answer), args_text);
    quillavent_lib::dispatch_command(*t.app, call);
    // An empty error means the install succeeded, so it is folded into "ok" to let success and
    // failure be compared in one EXPECT_EQ.
    return answer->error.empty() ? std::string("ok") : answer->error;
  };
  const std::string prefix = "invalid args `spec` for command `quillavent_install_native_menu`: ";
  EXPECT_EQ(install(R"({"spec": {"menus": []}})"), "ok");
  EXPECT_EQ(install(R"({"spec": {"menus": [{"title": "File", "items": [{"label": "X"}, {"label": "Y", "checked": null}]}], "hideHtmlMenuBar": false}})"), "ok");
  // The array form is accepted with four item elements or with all seven. One element or eight
  // fail with the 7-element message below.
  EXPECT_EQ(install(R"({"spec": {"menus": [{"title": "F", "items": [["X", [], [], null], ["Y", [1, 2], [["Z", [1, 2, 3], [], "CmdOrCtrl+KeyZ"]], null, false, true, true]]}]}})"), "ok");
  // The whole spec may also be positional: an array whose single element is the empty menus list.
  EXPECT_EQ(install(R"({"spec": [[]]})"), "ok");
  EXPECT_EQ(install(R"({"spec": {}})"), prefix + "missing field `menus` at line 1 column 11");
  EXPECT_EQ(install(R"({"spec": {"menus": [{"title": "F"}]}})"), prefix + "missing field `items` at line 1 column 34");
  EXPECT_EQ(install(R"({"spec": {"menus": [{"title": "F", "items": [{"label": "X", "enabled": null}]}]}})"),
            prefix + "invalid type: null, expected a boolean for key `enabled` at line 1 column 75");
  EXPECT_EQ(install(R"({"spec": {"menus": [{"title": "F", "items": [["X"]]}]}})"),
            prefix + "invalid length 1, expected struct NativeMenuItemSpec with 7 elements at line 1 column 50");
  EXPECT_EQ(install(R"({"spec": {"menus": [{"title": "F", "items": [["X", [], [], null, true, null, false, 1]]}]}})"),
            prefix + "invalid length 8, expected struct NativeMenuItemSpec with 7 elements at line 1 column 86");
  EXPECT_EQ(install(R"({"spec": {"menus": [{"title": "F", "items": [{"label": "X", "label": "Y"}]}]}})"),
            prefix + "duplicate field `label` at line 1 column 72");
  EXPECT_EQ(install(R"({"spec": {"menus": [["F"]]}})"),
            prefix + "invalid length 1, expected struct NativeMenuTopSpec with 2 elements at line 1 column 25");
  EXPECT_EQ(install(R"({"spec": {"menus": [], "hideHtmlMenuBar": 1}})"),
            prefix + "invalid type: integer `1`, expected a boolean for key `hideHtmlMenuBar` at line 1 column 43");
  // With no spec key at all, the error has a different shape, naming the required key, not a line
  // and column.
  EXPECT_EQ(t.invoke("quillavent_install_native_menu", Json::object()).error,
            "invalid args `spec` for command `quillavent_install_native_menu`: command quillavent_install_native_menu "
            "missing required key spec");
}

// A failed emit answers its own reason, through the command and to the caller
// of the activation path alike.
TEST(NativeMenu, EmitFailuresCarryTheEmitsOwnText) {
  // TestApp has no window named main, so a well-formed payload fails with the lookup error.
  TestApp t;
  const std::string not_utf8 = "\xff";
  EXPECT_EQ(quillavent_lib::emit_menu_action(*t.app, Json{{"path", {1, 18}}}), "webview window \"main\" not found");
  // A byte that is not valid UTF-8 fails before any window lookup. Only part of its text is
  // checked.
  const auto bad = quillavent_lib::emit_menu_action(*t.app, Json{{"label", not_utf8}});
  ASSERT_TRUE(bad.has_value());
  EXPECT_NE(bad->find("invalid UTF-8 byte"), std::string::npos) << *bad;
  EXPECT_EQ(t.invoke("quillavent_emit_menu_action", Json{{"payload", {{"path", {1, 18}}}}}).error,
            "webview window \"main\" not found");
  // The bare bad string fails with the very text the direct call returned.
  EXPECT_EQ(t.invoke("quillavent_emit_menu_action", Json{{"payload", not_utf8}}).error, *bad);
}
