/*
 * Tests sidebar plugin discovery, plugin-relative path checks, version comparison, the strict JSON
 * record reader, and reads of plugin files. The Plugins fixture makes a fresh temporary root for
 * each process. It writes plugin folders that hold a manifest, a page, a nested page and an icon,
 * then runs discover_in with app version 0.9.7 while capturing stderr, so skip messages can be
 * compared word for word. Read tests pass absolute paths under the canonical plugins folder to
 * read_plugin_file_in. One test races a thread that swaps a file for a link. The last test points
 * XDG_DATA_HOME at the root before building TestApp.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lib/json_record.hpp"
#include "sidebar_plugins/sidebar_plugins.hpp"
#include "test_app.hpp"

using quillavent_shell::Json;
namespace fs = std::filesystem;
namespace sp = quillavent_lib::sidebar_plugins;

namespace {

class Plugins : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the root by process id keeps concurrent test processes apart. Removing it first
    // clears anything left by an earlier run that shared the id.
    root_ = fs::temp_directory_path() / ("qv-plugins-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A plugin folder with its page and icon; `manifest` is written as given.
  fs::path plugin(const std::string& folder, const std::string& manifest) {
    // Creating dir/ui also creates the plugins folder and the plugin folder above it. Some tests
    // rely on that, while others remove the plugins folder to start from nothing.
    const fs::path dir = root_ / "plugins" / folder;
    fs::create_directories(dir / "ui");
    std::ofstream(dir / "plugin.json") << manifest;
    std::ofstream(dir / "index.html") << "<p>hi</p>";
    std::ofstream(dir / "ui" / "index.html") << "<p>ui</p>";
    std::ofstream(dir / "icon.svg") << "<svg/>";
    return dir;
  }
  static std::string manifest(const std::string& id, const std::string& name, const std::string& extra = "") {
    return R"({"id": ")" + id + R"(", "name": ")" + name +
           R"(", "version": "1.0", "entry": "index.html", "icon": "icon.svg", "width": 300, "height": 200)" + extra + "}";
  }
  struct Run {
    std::vector<sp::DiscoveredSidebarPlugin> found;
    std::string stderr_text;
  };
  // Captures stderr so skip reasons can be compared. A failed discovery is flagged here and leaves
  // found empty.
  Run discover() {
    testing::internal::CaptureStderr();
    auto r = sp::discover_in(root_ / "plugins", "0.9.7");
    Run out{{}, testing::internal::GetCapturedStderr()};
    EXPECT_TRUE(std::holds_alternative<std::vector<sp::DiscoveredSidebarPlugin>>(r));
    if (auto* v = std::get_if<0>(&r)) out.found = *v;
    return out;
  }
  static std::vector<std::string> names(const Run& r) {
    std::vector<std::string> out;
    for (const auto& p : r.found) out.push_back(p.name);
    return out;
  }
  fs::path root_;
};

}  // namespace

TEST_F(Plugins, CreatesTheFolderAndListsValidPluginsByName) {
  auto empty = discover();
  EXPECT_TRUE(empty.found.empty());
  // The first discovery on an empty root creates the plugins folder.
  EXPECT_TRUE(fs::is_directory(root_ / "plugins"));
  plugin("z", manifest("zeta", "Zeta"));
  plugin("a", manifest("alpha-lower", "alpha", R"(, "themed": true)"));
  // Letters of any script stand, right-to-left ones included.
  plugin("u", manifest("unicode", "\xC3\x9C" "bersicht \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"));
  const fs::path first = plugin("b", manifest("My_Plugin-2", "Alpha", R"(, "minAppVersion": "0.9")"));
  // A loose file and a directory symlink to a valid folder are both ignored without a message. The
  // link is not listed, and no duplicate-id line appears for it.
  std::ofstream(root_ / "plugins" / "loose.json") << "{}";
  fs::create_directory_symlink(first, root_ / "plugins" / "linked");
  const Run r = discover();
  // Names sort bytewise: uppercase Alpha and Zeta come before lowercase alpha, and the multi-byte
  // name comes last.
  EXPECT_EQ(names(r), (std::vector<std::string>{"Alpha", "Zeta", "alpha", "\xC3\x9C" "bersicht \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A"}));
  EXPECT_EQ(r.stderr_text, "");
  const auto& p = r.found[0];
  EXPECT_EQ(p.id, "My_Plugin-2");
  EXPECT_EQ(p.entry_path, fs::canonical(first / "index.html").string());
  EXPECT_EQ(p.icon_path, fs::canonical(first / "icon.svg").string());
  // Entry three of the JSON array is the lowercase alpha plugin, whose themed flag is true.
  EXPECT_EQ(sp::to_json(r.found)[2],
            (Json{{"id", "alpha-lower"}, {"name", "alpha"}, {"version", "1.0"},
                  {"entryPath", fs::canonical(root_ / "plugins" / "a" / "index.html").string()},
                  {"iconPath", fs::canonical(root_ / "plugins" / "a" / "icon.svg").string()},
                  {"width", 300}, {"height", 200}, {"themed", true}}));
}

TEST_F(Plugins, AFileWhereTheFolderBelongsFailsWithTheCreationsText) {
  // A regular file where the plugins folder belongs makes folder creation fail. The error carries
  // the OS text with errno 17.
  std::ofstream(root_ / "plugins") << "not a folder";
  const auto r = sp::discover_in(root_ / "plugins", "0.9.7");
  ASSERT_TRUE(std::holds_alternative<quillavent_lib::CommandError>(r));
  EXPECT_EQ(std::get<quillavent_lib::CommandError>(r).text, "File exists (os error 17)");
}

TEST_F(Plugins, InvalidFoldersAreSkippedWithTheirReason) {
  struct Case {
    std::string manifest;
    std::string reason;
  };
  // Ids must be 1 to 64 letters, digits, dashes or underscores, so 65 fails. A whitespace-only
  // name counts as empty. Names may not hold control characters: C0, C1 (U+0085) and bidi controls
  // (U+202E, U+2067). They are quoted escaped in the message. Versions compare numerically, so
  // 0.10 is above 0.9.7, and 1.0-beta reads as 1. Relative paths may not start with ./, must name
  // a file, must exist, and may hold no control character.
  const Case cases[] = {
      {manifest(std::string(65, 'a'), "X"), "invalid plugin id \"" + std::string(65, 'a') + "\" (use 1-64 chars: letters, digits, -, _)"},
      {manifest("", "X"), "invalid plugin id \"\" (use 1-64 chars: letters, digits, -, _)"},
      {manifest("a b", "X"), "invalid plugin id \"a b\" (use 1-64 chars: letters, digits, -, _)"},
      {manifest("ok", "  "), "manifest.name must be non-empty"},
      // Shown as a panel title, such characters would box or reverse it.
      {manifest("ok", R"(Ok\u0000)"), "manifest.name \"Ok\\u{0}\" holds the control character U+0000"},
      {manifest("ok", R"(\u001b[31mRed)"), "manifest.name \"\\u{1b}[31mRed\" holds the control character U+001B"},
      {manifest("ok", R"(Two\nLines)"), "manifest.name \"Two\\nLines\" holds the control character U+000A"},
      {manifest("ok", R"(\u0085Next)"), "manifest.name \"\\u{85}Next\" holds the control character U+0085"},
      {manifest("ok", R"(Safe \u202Egpj.exe)"), "manifest.name \"Safe \\u{202e}gpj.exe\" holds the control character U+202E"},
      {manifest("ok", R"(A\u2067B)"), "manifest.name \"A\\u{2067}B\" holds the control character U+2067"},
      {R"({"id":"ok","name":"X","version":"1","entry":"index.html","icon":"icon.svg","width":0,"height":5})",
       "manifest width and height must be greater than zero"},
      {manifest("ok", "X", R"(, "minAppVersion": "1.0-beta")"), "requires app version 1.0-beta (current 0.9.7)"},
      {manifest("ok", "X", R"(, "minAppVersion": "0.10")"), "requires app version 0.10 (current 0.9.7)"},
      {R"({"id":"ok","name":"X","version":"1","entry":"./index.html","icon":"icon.svg","width":1,"height":1})",
       "unsafe relative path: ./index.html"},
      {R"({"id":"ok","name":"X","version":"1","entry":"index.html","icon":"ui","width":1,"height":1})", "not a file: ui"},
      {R"({"id":"ok","name":"X","version":"1","entry":"nope.html","icon":"icon.svg","width":1,"height":1})",
       "file not found (nope.html): No such file or directory (os error 2)"},
      // A NUL would cut the name short where the system reads it.
      {R"({"id":"ok","name":"X","version":"1","entry":"index.html\u0000.png","icon":"icon.svg","width":1,"height":1})",
       "unsafe relative path: \"index.html\\u{0}.png\" holds a control character"},
      {R"({"id":"ok","name":"X","version":"1","entry":"index.html","icon":"icon\n.svg","width":1,"height":1})",
       "unsafe relative path: \"icon\\n.svg\" holds a control character"},
      {R"({"id":"ok","name":"X","version":"1","entry":"ui/\u007f","icon":"icon.svg","width":1,"height":1})",
       "unsafe relative path: \"ui/\\u{7f}\" holds a control character"},
  };
  // Clearing the folder for each case leaves only p, so each case must print exactly one skip
  // line.
  for (const Case& c : cases) {
    fs::remove_all(root_ / "plugins");
    plugin("p", c.manifest);
    const Run r = discover();
    EXPECT_TRUE(r.found.empty()) << c.manifest;
    EXPECT_EQ(r.stderr_text, "Quillavent: skipping plugin folder p: " + c.reason + "\n");
  }
  fs::remove_all(root_ / "plugins");
  const fs::path dir = plugin("p", R"({"id":"ok","name":"X","version":"1","entry":"index.html","icon":"icon.svg","width":-1,"height":1})");
  const Run r = discover();
  // Only the prefix is compared, so the column number need not be pinned.
  EXPECT_EQ(r.stderr_text.rfind("Quillavent: skipping plugin folder p: invalid plugin.json: invalid value: integer `-1`, expected an unsigned 32-bit integer for key `width` at line 1 column ", 0), 0u) << r.stderr_text;
  fs::remove(dir / "plugin.json");
  // Without plugin.json the folder is skipped with a read failure that names the full manifest
  // path.
  EXPECT_EQ(discover().stderr_text, "Quillavent: skipping plugin folder p: failed to read " + (dir / "plugin.json").string() +
                                        ": No such file or directory (os error 2)\n");
}

// A FIFO, a link to /dev/zero and a manifest of 1048577 bytes, one byte over 1 MiB, are each
// rejected by file type or size before reading. A plain read could block on the pipe or never
// finish on the device. The valid folder is still listed, and each message is searched for rather
// than placed, because folder order is not fixed.
TEST_F(Plugins, AManifestThatIsNoSmallRegularFileIsSkippedAtOnce) {
  const fs::path fifo = plugin("fifo", "");
  fs::remove(fifo / "plugin.json");
  ASSERT_EQ(::mkfifo((fifo / "plugin.json").c_str(), 0600), 0);
  const fs::path zero = plugin("zero", "");
  fs::remove(zero / "plugin.json");
  fs::create_symlink("/dev/zero", zero / "plugin.json");
  const fs::path big = plugin("big", std::string((1 << 20) + 1, ' '));
  plugin("good", manifest("good", "Good"));
  const Run r = discover();
  EXPECT_EQ(names(r), std::vector<std::string>{"Good"});
  const auto line = [](const std::string& folder, const fs::path& dir, const std::string& why) {
    return "Quillavent: skipping plugin folder " + folder + ": failed to read " + (dir / "plugin.json").string() + ": " + why + "\n";
  };
  for (const std::string& expected :
       {line("fifo", fifo, "not a regular file (a named pipe)"), line("zero", zero, "not a regular file (a character device)"),
        line("big", big, "file too large: 1048577 bytes, more than the 1 MiB allowed for a plugin manifest")})
    EXPECT_NE(r.stderr_text.find(expected), std::string::npos) << expected << r.stderr_text;
}

TEST_F(Plugins, TheFirstFolderKeepsADuplicateIdUnlessItIsInvalid) {
  // Directory order is the file system's; look it up rather than assume it.
  plugin("one", manifest("same", "One"));
  plugin("two", manifest("same", "Two"));
  Run r = discover();
  ASSERT_EQ(r.found.size(), 1u);
  const std::string loser = r.found[0].name == "One" ? "two" : "one";
  EXPECT_EQ(r.stderr_text, "Quillavent: skipping duplicate plugin id \"same\" in " + (root_ / "plugins" / loser).string() + "\n");
  // Rewrites the winner's manifest with a blank name. The next discovery then keeps the other
  // folder, so an invalid folder does not hold on to its id.
  std::ofstream(root_ / "plugins" / (loser == "two" ? "one" : "two") / "plugin.json") << manifest("same", "  ");
  r = discover();
  ASSERT_EQ(r.found.size(), 1u);
  EXPECT_EQ(r.found[0].name, loser == "two" ? "Two" : "One");
}

TEST_F(Plugins, EntryPathsStayInsideTheirFolder) {
  const fs::path dir = plugin("p", manifest("p", "P"));
  std::ofstream(root_ / "outside.html") << "x";
  fs::create_symlink(root_ / "outside.html", dir / "escape.html");
  // resolve_plugin_file returns a path on success or a CommandError.
  auto ok = [&](std::string_view rel) { return std::holds_alternative<fs::path>(sp::resolve_plugin_file(dir, rel)); };
  auto error = [&](std::string_view rel) { return std::get<quillavent_lib::CommandError>(sp::resolve_plugin_file(dir, rel)).text; };
  EXPECT_TRUE(ok("index.html"));
  EXPECT_TRUE(ok("ui/index.html"));
  EXPECT_TRUE(ok("ui/./index.html"));
  EXPECT_TRUE(ok("ui//index.html"));
  // Rejected by text alone: a leading ./, any .. segment (even one that stays inside), absolute
  // paths, backslashes and the empty string. Inner ./ and doubled slashes are tolerated.
  for (const char* bad : {"./index.html", "../x.html", "/etc/passwd", "ui\\index.html", "", "ui/../index.html"})
    EXPECT_EQ(error(bad), std::string("unsafe relative path: ") + bad);
  // The name is well formed, but the link resolves outside the plugin folder, so it fails later
  // with a different message.
  EXPECT_EQ(error("escape.html"), "path escapes plugin dir: escape.html");
}

TEST(PluginVersions, TuplesAndComparison) {
  EXPECT_EQ(sp::version_tuple("1.2.3"), (std::vector<std::uint32_t>{1, 2, 3}));
  // Each dot-separated part that is not a plain u32 is dropped. 2-beta disappears, so 1.2-beta.3
  // becomes 1, 3.
  EXPECT_EQ(sp::version_tuple("1.2-beta.3"), (std::vector<std::uint32_t>{1, 3}));
  EXPECT_EQ(sp::version_tuple("abc"), std::vector<std::uint32_t>{});
  // A leading plus is accepted, and 4294967296 overflows u32 and is dropped.
  EXPECT_EQ(sp::version_tuple("+4.4294967296.5"), (std::vector<std::uint32_t>{4, 5}));
  // An empty requirement yields an empty tuple, which any version meets. A shorter tuple that is a
  // prefix counts as lower, so 0.9 is met by 0.9.7.
  for (const char* ok : {"0.9", "0.9.7", "0.9.0", "", "0.1.99"}) EXPECT_TRUE(sp::version_at_least("0.9.7", ok)) << ok;
  for (const char* bad : {"0.10", "1", "1.0-beta", "0.9.8"}) EXPECT_FALSE(sp::version_at_least("0.9.7", bad)) << bad;
  EXPECT_TRUE(sp::version_at_least("0.9.0", "0.9"));
}

TEST(JsonRecord, StrictReadingRules) {
  // name and count are required; on is optional, and the outputs below show it defaulting to true.
  const quillavent_lib::RecordSpec spec{"struct Thing",
                                        {{"name", quillavent_lib::FieldType::Text, true},
                                         {"count", quillavent_lib::FieldType::U32, true},
                                         {"on", quillavent_lib::FieldType::Bool, false, true}},
                                        2};
  auto read = [&](std::string_view text) {
    auto r = quillavent_lib::read_record(text, spec);
    if (auto* e = std::get_if<std::string>(&r)) return "error: " + *e;
    return std::get<Json>(r).dump();
  };
  // In object form unknown keys are ignored. In array form elements map to fields by position. The
  // output always carries all three fields.
  EXPECT_EQ(read(R"({"name": "x", "count": 3, "extra": [1]})"), R"({"name":"x","count":3,"on":true})");
  EXPECT_EQ(read(R"(["x", 3, false])"), R"({"name":"x","count":3,"on":false})");
  EXPECT_EQ(read(R"({"name": "x", "name": "y", "count": 1})"), "error: duplicate field `name` at line 1 column 25");
  EXPECT_EQ(read("{\"name\": \"x\"\n}"), "error: missing field `count` at line 2 column 1");
  EXPECT_EQ(read(R"({"name": 5, "count": 1})"), "error: invalid type: integer `5`, expected a string for key `name` at line 1 column 10");
  EXPECT_EQ(read(R"({"name": "x", "count": 1.5})"), "error: invalid type: floating point `1.5`, expected an unsigned 32-bit integer for key `count` at line 1 column 26");
  EXPECT_EQ(read(R"({"name": "x", "count": 4294967296})"), "error: invalid value: integer `4294967296`, expected an unsigned 32-bit integer for key `count` at line 1 column 33");
  EXPECT_EQ(read(R"({"name": "x", "count": 1, "on": null})"), "error: invalid type: null, expected a boolean for key `on` at line 1 column 36");
  EXPECT_EQ(read(R"(["x"])"), "error: invalid length 1, expected struct Thing with 3 elements at line 1 column 5");
  EXPECT_EQ(read(R"(["x", 1, true, 4])"), "error: invalid length 4, expected struct Thing with 3 elements at line 1 column 17");
  EXPECT_EQ(read("true"), "error: invalid type: boolean `true`, expected struct Thing at line 1 column 4");
  // Escapes, including a surrogate pair, are decoded into UTF-8 in the output.
  EXPECT_EQ(read(R"({"name": "\u00e9\ud83d\ude00", "count": 0})"), "{\"name\":\"\xC3\xA9\xF0\x9F\x98\x80\",\"count\":0,\"on\":true}");
  // Truncated input, a trailing comma, a bad literal, content after the value, a lone surrogate
  // and raw bytes in a string must each give an error, whatever its text.
  for (std::string_view broken : {"{", R"({"name": "x)", "[1,]", "nul", R"({"name": "x"} x)", R"("\ud800")",
                                  "{\"name\": \"\xf2\xf2\", \"count\": 1}"})
    EXPECT_EQ(read(broken).rfind("error: ", 0), 0u) << broken;
  // Ten thousand open brackets must stop at the nesting limit with a message, not by running out
  // of stack.
  std::string deep(10000, '[');
  EXPECT_EQ(read(deep).rfind("error: recursion limit exceeded", 0), 0u);
}

TEST_F(Plugins, PluginFilesAreReadOnlyFromInsideTheirInstalledFolder) {
  const fs::path dir = plugin("p", manifest("p", "P"));
  plugin("q", manifest("q", "Q"));
  std::ofstream(root_ / "outside.html") << "secret";
  fs::create_symlink(root_ / "outside.html", dir / "escape.html");
  fs::create_symlink(root_ / "plugins" / "q" / "index.html", dir / "neighbour.html");
  fs::create_directories(root_ / "elsewhere" / "x");
  std::ofstream(root_ / "elsewhere" / "x" / "index.html") << "secret";
  fs::create_directory_symlink(root_ / "elsewhere" / "x", root_ / "plugins" / "linked");
  // Links that stay inside the folder are not followed either.
  fs::create_symlink("index.html", dir / "inner.html");
  fs::create_directory_symlink("ui", dir / "linked-ui");
  // Paths are matched as text against the canonical plugins folder, so tests build them from this
  // base. Doubled slashes and a .. straight after the base read as outside it.
  const std::string base = fs::canonical(root_ / "plugins").string();
  auto read = [&](const std::string& path) -> std::string {
    auto r = sp::read_plugin_file_in(root_ / "plugins", path);
    if (auto* err = std::get_if<quillavent_lib::CommandError>(&r)) return "error: " + err->text;
    const auto& b = std::get<quillavent_shell::Bytes>(r);
    return std::string(b.begin(), b.end());
  };
  EXPECT_EQ(read(base + "/p/index.html"), "<p>hi</p>");
  EXPECT_EQ(read(base + "/p/ui/index.html"), "<p>ui</p>");
  EXPECT_EQ(read(base + "/p/ui/./index.html"), "<p>ui</p>");
  struct Case {
    std::string path, error;
  };
  const std::string outside = "not a file of an installed plugin: ";
  // Any link inside the folder is refused, even one to a sibling file. The first segment after the
  // base must be a real plugin folder: the linked folder and the folder alone count as outside.
  // The remaining relative part follows the rules of resolve_plugin_file. The NUL case uses an
  // explicit length of 18 so the byte stays in the string.
  const Case refused[] = {
      {base + "/p/escape.html", "link not followed: escape.html"},
      {base + "/p/neighbour.html", "link not followed: neighbour.html"},
      {base + "/p/inner.html", "link not followed: inner.html"},
      {base + "/p/linked-ui/index.html", "link not followed: linked-ui/index.html"},
      {base + "/p/index.html/x", "file not found (index.html/x): Not a directory (os error 20)"},
      {base + "/p/../q/index.html", "unsafe relative path: ../q/index.html"},
      {base + "/p/ui/../../../outside.html", "unsafe relative path: ui/../../../outside.html"},
      {base + "/../outside.html", outside + base + "/../outside.html"},
      {base + "//p/index.html", outside + base + "//p/index.html"},
      {(root_ / "outside.html").string(), outside + (root_ / "outside.html").string()},
      {"/etc/passwd", outside + "/etc/passwd"},
      {"plugins/p/index.html", outside + "plugins/p/index.html"},
      {(root_ / "elsewhere" / "x" / "index.html").string(), outside + (root_ / "elsewhere" / "x" / "index.html").string()},
      {base + "/linked/index.html", outside + base + "/linked/index.html"},
      {base + "/p", outside + base + "/p"},
      {base + "/p/ui", "not a file: ui"},
      {base + "/p/nope.js", "file not found (nope.js): No such file or directory (os error 2)"},
      {base + std::string("/p/index.html\0../x", 18), "file name contained an unexpected NUL byte"},
  };
  for (const Case& c : refused) EXPECT_EQ(read(c.path), "error: " + c.error) << c.path;
  // A page far larger than any plugin needs is refused unread (the file is sparse).
  std::ofstream(dir / "huge.html").close();
  // 300 << 20 is 314572800 bytes, well past the 16 MiB limit. The size is checked before reading,
  // and a sparse file keeps the test cheap.
  fs::resize_file(dir / "huge.html", 300u << 20);
  EXPECT_EQ(read(base + "/p/huge.html"), "error: file too large: 314572800 bytes, more than the 16 MiB allowed for a plugin file");
  // A missing plugins root is reported before the path is checked.
  EXPECT_EQ(std::get<quillavent_lib::CommandError>(sp::read_plugin_file_in(root_ / "none", base + "/p/index.html")).text,
            "plugins folder missing: No such file or directory (os error 2)");
}

TEST_F(Plugins, AFileSwappedForALinkNeverHandsOverTheLinkedFile) {
  const fs::path dir = plugin("p", manifest("p", "P"));
  std::ofstream(root_ / "outside.html") << "secret";
  std::ofstream(dir / "page.html") << "inside";
  const std::string page = fs::canonical(root_ / "plugins").string() + "/p/page.html";
  // The page is replaced, over and over, by a link out and back by a file.
  std::atomic<bool> stop{false};
  // Each rename atomically replaces page.html, first with a link that points outside and then with
  // a regular file, so the reader can meet either one at any moment.
  std::thread swapper([&] {
    const fs::path link = dir / "next-link", file = dir / "next-file";
    while (!stop) {
      ::symlink((root_ / "outside.html").c_str(), link.c_str());
      ::rename(link.c_str(), (dir / "page.html").c_str());
      std::ofstream(file) << "inside";
      ::rename(file.c_str(), (dir / "page.html").c_str());
    }
  });
  // A read must either return the inside text or be refused. Anything else counts as leaked.
  int inside = 0, refused = 0, leaked = 0;
  for (int i = 0; i < 10000; ++i) {
    auto r = sp::read_plugin_file_in(root_ / "plugins", page);
    if (auto* b = std::get_if<quillavent_shell::Bytes>(&r))
      (std::string(b->begin(), b->end()) == "inside" ? inside : leaked)++;
    else
      refused++;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(leaked, 0);
  // Both states were met, so the race was run.
  EXPECT_GT(inside, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(Plugins, ReadPluginFileCommandAnswersBytesOrBase64) {
  // Set before TestApp is built, so the command reads from the plugins folder under
  // root_/app.quillavent. The variable stays set for the rest of the process.
  setenv("XDG_DATA_HOME", root_.c_str(), 1);
  TestApp t;
  const fs::path plugins = root_ / "app.quillavent" / "plugins";
  fs::create_directories(plugins / "p");
  std::ofstream(plugins / "p" / "icon.svg") << "<svg/>";
  std::ofstream(root_ / "secret.txt") << "secret";
  const std::string icon = fs::canonical(plugins / "p" / "icon.svg").string();
  Answer raw = t.invoke("read_plugin_file", Json{{"path", icon}});
  ASSERT_TRUE(raw.bytes.has_value()) << raw.error;
  EXPECT_EQ(std::string(raw.bytes->begin(), raw.bytes->end()), "<svg/>");
  Answer b64 = t.invoke("read_plugin_file", Json{{"path", icon}, {"base64", true}});
  // With base64 true the answer is a JSON string of the encoded icon bytes, not raw bytes.
  EXPECT_EQ(b64.json, Json("PHN2Zy8+"));
  Answer elsewhere = t.invoke("read_plugin_file", Json{{"path", (root_ / "secret.txt").string()}});
  EXPECT_EQ(elsewhere.error, "not a file of an installed plugin: " + (root_ / "secret.txt").string());
  EXPECT_FALSE(elsewhere.bytes.has_value());
  // A call without path fails while reading its arguments, so only the message prefix is checked.
  EXPECT_EQ(t.invoke("read_plugin_file", Json::object()).error.rfind("invalid args `path` for command `read_plugin_file`", 0), 0u);
}
