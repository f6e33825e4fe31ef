#include <gtest/gtest.h>

#include <stdexcept>

#include "context/app_context.hpp"
#include "lib/run.hpp"
#include "shell/app.hpp"

using quillavent_context::SemVer;

TEST(Startup, RegistersInTheHostsOrder) {
  quillavent_shell::Builder builder;
  quillavent_lib::configure(builder);
  const std::vector<std::string> expected{
      "state:PendingOpenFiles", "service:store", "service:opener", "service:fs",   "service:dialog",
      "service:clipboard",      "hook:menu",     "hook:window",    "hook:setup", "dispatcher",
  };
  EXPECT_EQ(builder.registrations(), expected);
}

TEST(StartupDeathTest, AFailingContextBuildAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(quillavent_lib::build_context_on_thread(
                   []() -> quillavent_context::AppContext { throw std::runtime_error("out of memory"); }),
               "thread 'generated native context creation' failed: out of memory");
}

TEST(Startup, TheContextThreadHasEightMebibytes) {
  // A build that needs more than the default 8 MiB minus a little would crash on
  // a smaller stack; this one uses about 6 MiB.
  auto ctx = quillavent_lib::build_context_on_thread([] {
    volatile char big[6 * 1024 * 1024];
    big[0] = 1;
    big[sizeof big - 1] = big[0];
    return quillavent_context::build_context(quillavent_context::AssetTable{});
  });
  EXPECT_EQ(ctx.config.product_name, "Quillavent");
}

TEST(Context, CarriesTheConfigurationCapabilityAndIcon) {
  const auto ctx = quillavent_context::build_context(quillavent_context::AssetTable{});
  EXPECT_EQ(ctx.config.identifier, "app.quillavent");
  EXPECT_EQ(ctx.package.version.to_string(), "0.9.7");
  EXPECT_EQ(ctx.package.authors, "Ondrel");
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  const auto& w = ctx.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Quillavent");
  EXPECT_EQ(w.width, 1440);
  EXPECT_EQ(w.height, 900);
  EXPECT_EQ(w.min_width, 960);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_FALSE(w.zoom_hotkeys);
  EXPECT_TRUE(w.developer_tools);
  EXPECT_EQ(ctx.capability.operation_count(), 121u);
  EXPECT_TRUE(ctx.capability.grants_operation("clipboard", "write_text"));
  EXPECT_FALSE(ctx.capability.grants_operation("clipboard", "clear"));
  EXPECT_FALSE(ctx.capability.grants_operation("dialog", "confirm"));
  const auto fonts = ctx.capability.allowed_scope("fs", "read_file");
  ASSERT_EQ(fonts.size(), 4u);
  EXPECT_EQ(fonts[0].path, "$FONT/**");
  EXPECT_EQ(ctx.bridge_scripts.size(), 6u);
  ASSERT_EQ(ctx.default_window_icon.rgba.size(), 4096u);
  for (std::size_t i = 3; i < 4096; i += 4) ASSERT_EQ(ctx.default_window_icon.rgba[i], 255);
}

TEST(Context, DataFolderFollowsXdgDataHome) {
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  const std::string saved = old_xdg ? old_xdg : "";
  setenv("XDG_DATA_HOME", "/tmp/xdg", 1);
  EXPECT_EQ(quillavent_context::app_data_dir("app.quillavent"), "/tmp/xdg/app.quillavent");
  setenv("HOME", "/home/someone", 1);
  setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(quillavent_context::app_data_dir("app.quillavent"), "/home/someone/.local/share/app.quillavent");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(quillavent_context::app_data_dir("app.quillavent"), "/home/someone/.local/share/app.quillavent");
  // Without HOME the account's home folder serves, never a folder relative to where the program started.
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  unsetenv("HOME");
  const std::filesystem::path without_home = quillavent_context::app_data_dir("app.quillavent");
  EXPECT_TRUE(without_home.is_absolute()) << without_home;
  EXPECT_EQ(without_home.filename(), "app.quillavent");
  EXPECT_EQ(without_home.parent_path().filename(), "share");
  setenv("HOME", saved_home.c_str(), 1);
  if (old_xdg) setenv("XDG_DATA_HOME", saved.c_str(), 1);
}

TEST(SemVer, ParsesAndPrints) {
  EXPECT_EQ(SemVer::parse("0.9.7").to_string(), "0.9.7");
  const SemVer v = SemVer::parse("1.2.3-beta.1+build.5");
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.pre_release, "beta.1");
  EXPECT_EQ(v.build, "build.5");
  EXPECT_EQ(v.to_string(), "1.2.3-beta.1+build.5");
  for (const char* bad : {"0.9", "01.2.3", "1.2.x", "", "1.2.3-", "1..3"}) EXPECT_THROW(SemVer::parse(bad), std::invalid_argument) << bad;
}
