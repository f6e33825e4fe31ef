#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/args.hpp"
#include "lib/dispatcher.hpp"
#include "lib/file_commands.hpp"
#include "test_app.hpp"

using namespace quillavent_lib;
using quillavent_shell::Bytes;
using quillavent_shell::Json;
namespace fs = std::filesystem;

namespace {

// The errno of a save, 0 for success.
int save_errno(const std::string& path, const Bytes& body) {
  const auto err = quillavent_shell::replace_file_contents(path, body.data(), body.size());
  return err ? err->error_number : 0;
}

std::string decoded(std::string_view in) {
  auto r = percent_decode(in);
  if (auto* e = std::get_if<CommandError>(&r)) return "error: " + e->text;
  return std::get<std::string>(r);
}

}  // namespace

TEST(PercentDecode, DecodesOneLevelAndReportsEachFault) {
  const std::pair<std::string, std::string> cases[] = {
      {"%2Ftmp%2Fa%20b.png", "/tmp/a b.png"},
      {"%2ftmp%2fx", "/tmp/x"},
      {"%252F", "%2F"},
      {"a+b", "a+b"},
      {"%C3%A9", "\xC3\xA9"},
      {"", ""},
      {"%", "error: truncated percent-escape in path"},
      {"abc%4", "error: truncated percent-escape in path"},
      {"%G1", "error: bad percent-escape %G1"},
      {"%+5", "error: bad percent-escape %+5"},
      {"%zz", "error: bad percent-escape %zz"},
      {"%E9", "error: path is not valid UTF-8"},
      {"%00", std::string("\0", 1)},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decoded(in), out) << in;
}

TEST(Base64, LengthsAndPadding) {
  const std::pair<Bytes, std::string> cases[] = {
      {{}, ""},
      {{'a'}, "YQ=="},
      {{'a', 'b'}, "YWI="},
      {{'a', 'b', 'c'}, "YWJj"},
      {{'a', 'b', 'c', 'd'}, "YWJjZA=="},
      {{0xff, 0xfe, 0xfd}, "//79"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out);
  Bytes big(1000, 7);
  EXPECT_EQ(base64_encode(big).size(), 4 * ((big.size() + 2) / 3));
  EXPECT_EQ(base64_encode(big).find('\n'), std::string::npos);
}

class FileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv-files-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  fs::path dir_;
};

TEST_F(FileCommands, OperatingSystemErrorTexts) {
  auto missing = read_file_raw(path("nope"));
  ASSERT_TRUE(std::holds_alternative<CommandError>(missing));
  EXPECT_EQ(std::get<CommandError>(missing).text, "No such file or directory (os error 2)");
  auto folder = read_file_bytes(dir_.string());
  EXPECT_EQ(std::get<CommandError>(folder).text, "Is a directory (os error 21)");
  auto nul = read_file_base64(std::string("/tmp/a\0b", 8));
  EXPECT_EQ(std::get<CommandError>(nul).text, "file name contained an unexpected NUL byte");
}

TEST_F(FileCommands, SaveChecksInOrderAndWritesExactly) {
  const Bytes body{'h', 'i'};
  auto header = [](const std::string& p) {
    std::string out;
    for (unsigned char c : p) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
    return out;
  };
  EXPECT_EQ(save_file(std::nullopt, false, {}), "missing X-Quillavent-Path header");
  EXPECT_EQ(save_file(std::nullopt, true, body), "missing X-Quillavent-Path header");
  EXPECT_EQ(save_file(std::string("/tmp/\xE9"), true, body), "failed to convert header to a str");
  EXPECT_EQ(save_file(std::string("%E9"), true, body), "path is not valid UTF-8");
  EXPECT_EQ(save_file(header(path("a.txt")), false, {}),
            "save_file expects a binary invoke body (Uint8Array), not a JSON payload");
  EXPECT_EQ(save_file(header(path("x")) + "%00", true, body), "file name contained an unexpected NUL byte");
  EXPECT_EQ(save_file(header(path("no/such/folder/f")), true, body), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(path("no")));

  EXPECT_EQ(save_file(header(path("a b.txt")), true, body), std::nullopt);
  EXPECT_EQ(read(path("a b.txt")), "hi");
  EXPECT_EQ(save_file(header(path("a b.txt")), true, {}), std::nullopt);
  EXPECT_EQ(read(path("a b.txt")), "");
  // Only the file itself appears: the temporary sibling is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileCommands, SaveKeepsModeFollowsLinksAndNeverHalfWrites) {
  const std::string target = path("doc.psd");
  { std::ofstream(target) << "old"; }
  ::chmod(target.c_str(), 0640);
  fs::create_symlink(target, path("link.psd"));
  const Bytes body{'n', 'e', 'w'};
  EXPECT_EQ(save_errno(path("link.psd"), body), 0);
  EXPECT_TRUE(fs::is_symlink(path("link.psd")));
  EXPECT_EQ(read(target), "new");
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A link whose target does not exist yet creates the target, through a relative link too.
  fs::create_directory(path("sub"));
  fs::create_symlink("sub/new.psd", path("dangling.psd"));
  EXPECT_EQ(save_errno(path("dangling.psd"), body), 0);
  EXPECT_TRUE(fs::is_symlink(path("dangling.psd")));
  EXPECT_EQ(read(path("sub/new.psd")), "new");
  fs::create_symlink("loop.psd", path("loop.psd"));
  EXPECT_EQ(save_errno(path("loop.psd"), body), ELOOP);
  EXPECT_TRUE(fs::is_symlink(path("loop.psd")));
  // A folder at the path cannot be replaced; the folder is left as it was.
  fs::create_directory(path("folder"));
  EXPECT_EQ(save_errno(path("folder"), body), EISDIR);
  EXPECT_TRUE(fs::is_directory(path("folder")));
}

TEST_F(FileCommands, SaveInPartsReplacesTheFileOnlyAtTheCommit) {
  const std::string target = path("table.cube");
  { std::ofstream(target) << "old"; }
  ::chmod(target.c_str(), 0640);
  const auto entries = [&] { return std::distance(fs::directory_iterator(dir_), fs::directory_iterator()); };
  const auto part = [&](const std::string& write, const std::string& text, const std::string& at = "") {
    return save_file_part(at.empty() ? target : at, write, true, Bytes(text.begin(), text.end()));
  };
  const auto error = [](const auto& r) { return std::holds_alternative<CommandError>(r) ? std::get<CommandError>(r).text : ""; };

  auto begun = part("begin", "ab");
  ASSERT_EQ(error(begun), "");
  const std::uint64_t id = std::get<std::optional<std::uint64_t>>(begun).value();
  const std::string n = std::to_string(id);
  EXPECT_EQ(error(part("append " + n, "cd")), "");
  // Until the commit the old file is there as it was, beside the part written.
  EXPECT_EQ(read(target), "old");
  EXPECT_EQ(entries(), 2);
  EXPECT_EQ(error(part("append " + n, "zz", path("other.cube"))), "write " + n + " is of another file");
  EXPECT_EQ(error(part("commit " + n, "ef")), "");
  EXPECT_EQ(read(target), "abcdef");
  struct stat st {};
  ::stat(target.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(error(part("append " + n, "gh")), "no write " + n + " is under way");

  // An aborted write leaves the old file and nothing else.
  auto again = part("begin", "xy");
  EXPECT_EQ(error(part("abort " + std::to_string(std::get<std::optional<std::uint64_t>>(again).value()), "")), "");
  EXPECT_EQ(read(target), "abcdef");
  EXPECT_EQ(entries(), 1);

  for (const std::string bad : std::vector<std::string>{"append", "append x", "append -1", "finish " + n, "append 123456789012345678901", ""})
    EXPECT_EQ(error(part(bad, "")), "bad X-Quillavent-Write header: " + bad) << bad;
  EXPECT_EQ(error(save_file_part(std::nullopt, "begin", true, {})), "missing X-Quillavent-Path header");
  EXPECT_EQ(error(save_file_part(target, "begin", false, {})),
            "save_file expects a binary invoke body (Uint8Array), not a JSON payload");
  EXPECT_EQ(error(part("begin", "x", path("no/such/folder/f"))), "No such file or directory (os error 2)");
  EXPECT_EQ(entries(), 1);
}

TEST(Dispatcher, BindsArgumentsWithTheChannelsTexts) {
  TestApp t;
  struct Case {
    std::string command;
    quillavent_shell::Invocation::Payload payload;
    std::string error;
  };
  const Case cases[] = {
      {"read_file_raw", Json::object(),
       "invalid args `path` for command `read_file_raw`: command read_file_raw missing required key path"},
      {"read_file_bytes", Bytes{1, 2},
       "invalid args `path` for command `read_file_bytes`: command read_file_bytes expected a value for key path but "
       "the IPC call used a bytes payload"},
      {"read_file_base64", Json{{"path", 5}},
       "invalid args `path` for command `read_file_base64`: invalid type: integer `5`, expected a string"},
      {"read_file_raw", Json{{"path", nullptr}},
       "invalid args `path` for command `read_file_raw`: invalid type: null, expected a string"},
      {"read_file_raw", Json::array({"x"}),
       "invalid args `path` for command `read_file_raw`: command read_file_raw missing required key path"},
      {"quillavent_emit_menu_action", Json::object(),
       "invalid args `payload` for command `quillavent_emit_menu_action`: command quillavent_emit_menu_action "
       "missing required key payload"},
  };
  for (const Case& c : cases) {
    auto r = t.invoke(c.command, c.payload);
    EXPECT_EQ(r.error, c.error) << c.command;
  }
  EXPECT_EQ(t.invoke("get_app_version", Bytes{9}).json, Json("0.9.7"));
  EXPECT_EQ(t.invoke("get_app_version", Json{{"x", 1}}).json, Json("0.9.7"));
  EXPECT_FALSE(t.dispatch("Get_App_Version", Json::object()));
  EXPECT_FALSE(t.dispatch("get_app_version ", Json::object()));
}
