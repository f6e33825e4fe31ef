#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "test_app.hpp"
#include "user_resources/user_resources.hpp"

using quillavent_shell::Json;
namespace fs = std::filesystem;
namespace ur = quillavent_lib::user_resources;

namespace {

bool accepted(std::string_view name) {
  return std::holds_alternative<fs::path>(ur::resource_path_in("/r", name));
}

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qv-res-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path folder() const { return root_ / "app.quillavent" / "resources"; }
  fs::path root_;
  TestApp t_;
};

}  // namespace

TEST(ResourceNames, ValidationRules) {
  const std::string two_byte_120 = [] {
    std::string s;
    for (int i = 0; i < 120; ++i) s += "\xC3\xA9";
    return s;
  }();
  for (const std::string& ok : {std::string(120, 'a'), two_byte_120, std::string("my brushes.abr"), std::string("_all_.aco"),
                                std::string(".brushes.abr"), std::string("COM0"), std::string("COM10"), std::string("LPT"),
                                std::string("CONSOLE.aco"), std::string("a\x7f")})
    EXPECT_TRUE(accepted(ok)) << ok;
  for (const std::string& bad :
       {std::string(121, 'a'), std::string(""), std::string("."), std::string(".."), std::string("a/b"), std::string("a\\b"),
        std::string("a<b"), std::string("a>b"), std::string("a:b"), std::string("a\"b"), std::string("a|b"),
        std::string("a?b"), std::string("a*b"), std::string("a\tb"), std::string("x."), std::string("x "),
        std::string(" x"), std::string("nul.txt"), std::string("Com1"), std::string("con"), std::string("lpt9.abr"),
        std::string("a\0b", 3)})
    EXPECT_FALSE(accepted(bad)) << bad;
}

TEST(ResourceNames, ErrorTextQuotesTheName) {
  auto text = [](std::string_view name) { return std::get<quillavent_lib::CommandError>(ur::resource_path_in("/r", name)).text; };
  EXPECT_EQ(text("a/b"), "invalid resource name \"a/b\"");
  EXPECT_EQ(text("a\tb"), "invalid resource name \"a\\tb\"");
  EXPECT_EQ(text("q\"\\"), "invalid resource name \"q\\\"\\\\\"");
  EXPECT_EQ(text(std::string("\0\x01", 2)), "invalid resource name \"\\0\\u{1}\"");
}

TEST_F(Resources, ListCreatesTheFolderAndReportsOnlyPlainVisibleFiles) {
  EXPECT_EQ(t_.invoke("list_user_resources", Json::object()).json, Json::array());
  EXPECT_TRUE(fs::is_directory(folder()));
  for (const char* name : {"b.grd", "A.abr", "a.abr", ".hidden.abr"}) std::ofstream(folder() / name) << name;
  fs::create_directory(folder() / "sub");
  fs::create_symlink(folder() / "b.grd", folder() / "link.grd");
  std::ofstream(folder() / "\xff.abr") << "x";
  const Json list = *t_.invoke("list_user_resources", Json::object()).json;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (Json{{"name", "A.abr"}, {"path", (folder() / "A.abr").string()}, {"size", 5}}));
  EXPECT_EQ(list[1]["name"], "a.abr");
  EXPECT_EQ(list[2]["name"], "b.grd");
}

TEST_F(Resources, PathDeleteAndEnsure) {
  EXPECT_EQ(t_.invoke("user_resource_path", Json{{"name", "x.abr"}}).json, Json((folder() / "x.abr").string()));
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(t_.invoke("user_resource_path", Json{{"name", "../x"}}).error, "invalid resource name \"../x\"");
  std::ofstream(folder() / "x.abr") << "1";
  EXPECT_EQ(t_.invoke("delete_user_resource", Json{{"name", "x.abr"}}).json, Json(nullptr));
  EXPECT_FALSE(fs::exists(folder() / "x.abr"));
  EXPECT_EQ(t_.invoke("delete_user_resource", Json{{"name", "x.abr"}}).json, Json(nullptr));
  fs::create_directory(folder() / "dir");
  EXPECT_EQ(t_.invoke("delete_user_resource", Json{{"name", "dir"}}).error, "Is a directory (os error 21)");
  EXPECT_EQ(t_.invoke("ensure_resources_directory", Json::object()).json, Json(folder().string()));
}
