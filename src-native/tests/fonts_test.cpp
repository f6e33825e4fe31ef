// The font listing, on fonts the tests make themselves: fontconfig is pointed
// at a configuration in a temporary folder, so the machine's own fonts never
// change an answer.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "asset_table_builder.hpp"
#include "context/app_context.hpp"
#include "lib/dispatcher.hpp"
#include "lib/fonts.hpp"
#include "shell/app.hpp"

namespace fs = std::filesystem;
using quillavent_lib::SystemFontEntry;
using quillavent_shell::Json;

namespace quillavent_lib {
bool operator==(const SystemFontEntry& a, const SystemFontEntry& b) {
  return a.family == b.family && a.style == b.style && a.postscript_name == b.postscript_name && a.path == b.path;
}
void PrintTo(const SystemFontEntry& e, std::ostream* os) {
  *os << "{" << e.family << ", " << e.style << ", " << e.postscript_name << ", " << e.path << "}";
}
}  // namespace quillavent_lib

namespace {

// Sets (or, with no value, unsets) a variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qv-fonts-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& p) const { return path_ / p; }

 private:
  fs::path path_;
};

// The fonts of tests/fixtures/make_fonts.py, made once per test process.
const fs::path& fixtures() {
  static const TempDir dir;
  static const fs::path fonts = [] {
    const fs::path script = fs::path(__FILE__).parent_path() / "fixtures" / "make_fonts.py";
    const fs::path out = dir / "made";
    const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + out.string() + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("cannot make the fixture fonts: " + cmd);
    return out;
  }();
  return fonts;
}

fs::path place(const std::string& fixture, const fs::path& target) {
  fs::create_directories(target.parent_path());
  fs::copy_file(fixtures() / fixture, target, fs::copy_options::overwrite_existing);
  return target;
}

void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

std::string config_text(const std::vector<std::string>& dirs, const std::vector<std::string>& includes = {}) {
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n";
  for (const auto& d : dirs) xml += "  <dir>" + d + "</dir>\n";
  for (const auto& i : includes) xml += "  <include>" + i + "</include>\n";
  return xml + "</fontconfig>\n";
}

// Points fontconfig at a configuration of its own, naming the given folders.
class FontConfigured {
 public:
  FontConfigured(const TempDir& tmp, const std::vector<std::string>& dirs, const std::vector<std::string>& includes = {})
      : file_(tmp / "fonts.conf"), env_("FONTCONFIG_FILE", file_.string()) {
    write_file(file_, config_text(dirs, includes));
  }

 private:
  fs::path file_;
  ScopedEnv env_;
};

std::vector<std::string> paths_of(const std::vector<SystemFontEntry>& entries) {
  std::vector<std::string> paths;
  for (const auto& e : entries) paths.push_back(e.path);
  return paths;
}

std::vector<std::string> ps_names(const std::vector<SystemFontEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.postscript_name);
  return names;
}

// --- the pure pieces ---

TEST(FontListingRules, ExtensionMustMatchExactly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a.ttf", true},   {"a.ttc", true},    {"a.otf", true},     {"a.otc", true},      {"a.TTF", true},
      {"a.TTC", true},   {"a.OTF", true},    {"a.OTC", true},     {"a.Ttf", false},     {"a.tTF", false},
      {"a.pfb", false},  {"a.pfa", false},   {"a.afm", false},    {"a.woff", false},    {"a.woff2", false},
      {"a.pcf.gz", false}, {"a.ttf.bak", false}, {"a.ttfx", false}, {"ttf", false},      {".ttf", false},
      {"a.", false},     {"x.y.otf", true},
  };
  for (const auto& [name, listed] : cases) EXPECT_EQ(quillavent_lib::has_font_extension(name), listed) << name;
}

TEST(FontListingRules, StyleFromSelectionFlagsVersionAndAngle) {
  using quillavent_lib::SlantTables;
  constexpr std::int32_t kTwelveDegrees = -12 * 65536;
  const struct {
    SlantTables tables;
    const char* style;
  } cases[] = {
      {{4, 0x0040, 0}, "Regular"},
      {{4, 0x0001, 0}, "Italic"},
      {{0, 0x0001, 0}, "Italic"},  // bit 0 counts in every version
      {{4, 0x0200, 0}, "Oblique"},
      {{5, 0x0200, 0}, "Oblique"},
      {{3, 0x0200, 0}, "Regular"},  // bit 9 is undefined before version 4
      {{4, 0x0201, 0}, "Italic"},   // italic wins over oblique
      {{4, 0x0040, kTwelveDegrees}, "Italic"},
      {{4, 0x0200, kTwelveDegrees}, "Oblique"},
      {{3, 0x0200, kTwelveDegrees}, "Italic"},
      {{std::nullopt, 0x0201, 0}, "Regular"},  // no OS/2 table: no flags
      {{std::nullopt, 0, 1}, "Italic"},        // the smallest non-zero angle
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quillavent_lib::style_word(c.tables), c.style)
        << "version " << (c.tables.os2_version ? int(*c.tables.os2_version) : -1) << " flags " << c.tables.fs_selection
        << " angle " << c.tables.italic_angle;
  }
}

TEST(FontListingRules, DecodesUnicodeAndMacRomanNames) {
  using quillavent_lib::NameRecord;
  using namespace std::string_view_literals;
  const struct {
    NameRecord record;
    std::optional<std::string> text;
  } cases[] = {
      {{3, 1, 0x409, 1, "\0A\0b"sv}, "Ab"},
      {{3, 10, 0x409, 1, "\xD8\x3D\xDE\x00"sv}, "\U0001F600"},   // a surrogate pair
      {{3, 1, 0x409, 1, "\xD8\x3D\0B"sv}, "\uFFFD" "B"},          // a lone high surrogate
      {{3, 1, 0x409, 1, "\xDE\x00\0B"sv}, "\uFFFD" "B"},          // a lone low surrogate
      {{3, 1, 0x409, 1, "\0A\xD8\x3D"sv}, "A\uFFFD"},             // a high surrogate at the end
      {{3, 1, 0x409, 1, "\0A\0"sv}, "A\uFFFD"},                   // an odd byte at the end
      {{3, 0, 0x409, 1, "\xF0\x41"sv}, "\uF041"},                 // symbol encoding is UTF-16 too
      {{0, 3, 0, 1, "\0x"sv}, "x"},
      {{1, 0, 0, 1, "Caf\x8E \xA5\xDB\xF0"sv}, "Caf\u00E9 \u2022\u20AC\uF8FF"},
      {{3, 2, 0x411, 1, "\x82\xA0"sv}, std::nullopt},  // Shift JIS
      {{1, 1, 11, 1, "\x82\xA0"sv}, std::nullopt},     // Mac Japanese
      {{2, 0, 0, 1, "x"sv}, std::nullopt},             // ISO
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quillavent_lib::decode_name(c.record), c.text)
        << "platform " << c.record.platform << " encoding " << c.record.encoding;
  }
}

TEST(FontListingRules, FamilyNamesPreferTypographicThenUnitedStatesEnglish) {
  using quillavent_lib::NameRecord;
  using namespace std::string_view_literals;
  using Names = std::vector<std::string>;
  const NameRecord german1{3, 1, 0x407, 1, "\0D"sv};
  const NameRecord mac1{1, 0, 0, 1, "M"};
  const NameRecord us1{3, 1, 0x409, 1, "\0U"sv};
  const NameRecord french16{3, 1, 0x40C, 16, "\0F\0\x31\0\x36"sv};
  const NameRecord us16{3, 1, 0x409, 16, "\0U\0\x31\0\x36"sv};
  const NameRecord sjis16{3, 2, 0x411, 16, "\x82\xA0"sv};
  const NameRecord empty16{3, 1, 0x409, 16, ""};
  const NameRecord ps{3, 1, 0x409, 6, "\0P"sv};
  const struct {
    std::vector<NameRecord> records;
    Names families;
  } cases[] = {
      {{german1, us1, french16, us16}, Names{"U16", "F16"}},
      {{german1, mac1, us1}, Names{"U", "M", "D"}},
      {{german1, sjis16, empty16}, Names{"D"}},  // no usable typographic name
      {{ps}, Names{}},
  };
  for (const auto& c : cases) EXPECT_EQ(quillavent_lib::family_names(c.records), c.families);

  const NameRecord mac6{1, 0, 0, 6, "Mac-PS"};
  const NameRecord us6{3, 1, 0x409, 6, "\0W"sv};
  EXPECT_EQ(quillavent_lib::postscript_name(std::vector{mac6, us6}), "W");
  EXPECT_EQ(quillavent_lib::postscript_name(std::vector{mac6}), "Mac-PS");
  EXPECT_EQ(quillavent_lib::postscript_name(std::vector{us1, us16}), std::nullopt);
}

TEST(FontListingRules, LossyUtf8ReplacesEachMaximalInvalidSequence) {
  const std::string R = "\uFFFD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/share/fonts/a\u00F1\u20AC\U0001F600.ttf", "/usr/share/fonts/a\u00F1\u20AC\U0001F600.ttf"},
      {"a\xFF" "b", "a" + R + "b"},
      {"a\xC3", "a" + R},                         // truncated at the end
      {"\xE2\x82" "A", R + "A"},                  // one replacement for a cut sequence
      {"\xF0\x9F\x98" "A", R + "A"},
      {"\xC0\xAF", R + R},                        // overlong lead byte
      {"\xE0\x80\x80", R + R + R},                // overlong three-byte form
      {"\xED\xA0\x80", R + R + R},                // a surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},        // past U+10FFFF
      {"\x80\xBF", R + R},                        // stray continuation bytes
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},   // U+10FFFF itself
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quillavent_lib::lossy_utf8(in), out) << Json(out).dump();
}

TEST(FontListingRules, ConfigurationFilesFollowTheEnvironment) {
  using quillavent_lib::ConfigFile;
  using quillavent_lib::FontEnv;
  using Files = std::vector<std::pair<std::string, bool>>;
  const struct {
    FontEnv env;
    Files files;
  } cases[] = {
      {{"/tmp/only.conf", "/x", "/h"}, Files{{"/tmp/only.conf", false}}},
      {{std::nullopt, "/x", "/h"},
       Files{{"/x/fontconfig/fonts.conf", false}, {"/etc/fonts/local.conf", true}, {"/etc/fonts/fonts.conf", false}}},
      {{std::nullopt, std::nullopt, "/h"},
       Files{{"/h/.config/fontconfig/fonts.conf", false},
             {"/etc/fonts/local.conf", true},
             {"/etc/fonts/fonts.conf", false}}},
      {{std::nullopt, std::nullopt, std::nullopt},
       Files{{"/etc/fonts/local.conf", false}, {"/etc/fonts/fonts.conf", false}}},
  };
  for (const auto& c : cases) {
    Files got;
    for (const ConfigFile& f : quillavent_lib::config_files(c.env)) got.emplace_back(f.path, f.only_if_previous_failed);
    EXPECT_EQ(got, c.files);
  }

  // An empty variable counts as unset.
  ScopedEnv file("FONTCONFIG_FILE", ""), xdg("XDG_CONFIG_HOME", ""), home("HOME", "/h");
  const FontEnv env = FontEnv::from_process();
  EXPECT_EQ(env.fontconfig_file, std::nullopt);
  EXPECT_EQ(env.xdg_config_home, std::nullopt);
  EXPECT_EQ(env.home, "/h");
}

// --- the listing on fixture fonts ---

TEST(FontListing, ReadsEveryFaceOfEveryFixtureFont) {
  TempDir tmp;
  const fs::path dir = tmp / "fonts";
  fs::copy(fixtures(), dir);
  FontConfigured config(tmp, {dir.string()});

  const auto at = [&](const char* file) { return (dir / file).string(); };
  // File name order; broken.ttf, no-family.ttf and no-postscript.ttf are left out.
  const std::vector<SystemFontEntry> expected = {
      {"Fixture Outline", "Regular", "FixtureOutline-Regular", at("cff.otf")},
      {"Fixture Collection", "Regular", "FixtureCollection-Regular", at("collection.ttc")},
      {"Fixture Collection", "Regular", "FixtureCollection-Bold", at("collection.ttc")},
      {"Fixture Collection", "Regular", "FixtureCollection-Black", at("collection.ttc")},
      {"Fixture Sans", "Italic", "FixtureSans-Italic", at("italic.ttf")},
      {"Fixture Languages", "Regular", "FixtureLanguages-Regular", at("languages.ttf")},
      {"Fixture Caf\u00E9", "Regular", "FixtureCafe-Regular", at("mac-roman.ttf")},
      {"Fixture Bare", "Italic", "FixtureBare-Slanted", at("no-os2-slanted.ttf")},
      {"Fixture Bare", "Regular", "FixtureBare-Regular", at("no-os2.ttf")},
      {"Fixture Sans", "Regular", "FixtureSans-ObliqueV3", at("oblique-v3.ttf")},
      {"Fixture Sans", "Oblique", "FixtureSans-Oblique", at("oblique.ttf")},
      {"Fixture Sans", "Regular", "FixtureSans-Regular", at("regular.ttf")},
      {"Fixture Sans", "Italic", "FixtureSans-Slanted", at("slanted.ttf")},
      {"Fixture Sans", "Regular", "FixtureSans-Light", at("typographic.ttf")},
  };
  const auto entries = quillavent_lib::list_system_fonts();
  EXPECT_EQ(entries, expected);

  const Json json = quillavent_lib::font_entries_json(entries);
  ASSERT_EQ(json.size(), expected.size());
  EXPECT_EQ(json[0].dump(), "{\"family\":\"Fixture Outline\",\"style\":\"Regular\","
                            "\"postscript_name\":\"FixtureOutline-Regular\",\"path\":" +
                                Json(at("cff.otf")).dump() + "}");
}

TEST(FontListing, TakesOnlyTheExactExtensionsInEveryFolderBelow) {
  TempDir tmp;
  const fs::path dir = tmp / "fonts";
  for (const char* name : {"a.ttf", "b.TTF", "c.Ttf", "d.pfb", "e.pfa", "f.woff", "g.woff2", "plain", "deep/er/k.ttf"})
    place("regular.ttf", dir / name);
  place("cff.otf", dir / "h.otf");
  place("collection.ttc", dir / "i.OTC");
  place("regular.ttf", dir / "z.oTf");
  FontConfigured config(tmp, {dir.string()});

  const std::string d = dir.string() + "/";
  const std::vector<std::string> expected = {d + "a.ttf", d + "b.TTF", d + "deep/er/k.ttf", d + "h.otf",
                                             d + "i.OTC", d + "i.OTC",  d + "i.OTC"};
  EXPECT_EQ(paths_of(quillavent_lib::list_system_fonts()), expected);
}

TEST(FontListing, OnlyTheConfiguredFoldersAndWhatTheyInclude) {
  TempDir tmp;
  place("regular.ttf", tmp / "one" / "a.ttf");
  place("italic.ttf", tmp / "two" / "b.ttf");
  place("slanted.ttf", tmp / "three" / "c.ttf");
  write_file(tmp / "extra.conf", config_text({(tmp / "three").string()}));

  {
    FontConfigured config(tmp, {(tmp / "one").string()});
    EXPECT_EQ(ps_names(quillavent_lib::list_system_fonts()), std::vector<std::string>{"FixtureSans-Regular"});
  }
  {
    // Folders in the configuration's order, a missing one tolerated, an included file followed.
    FontConfigured config(tmp, {(tmp / "two").string(), (tmp / "missing").string(), (tmp / "one").string()},
                          {(tmp / "extra.conf").string()});
    EXPECT_EQ(ps_names(quillavent_lib::list_system_fonts()),
              (std::vector<std::string>{"FixtureSans-Italic", "FixtureSans-Regular", "FixtureSans-Slanted"}));
  }
}

TEST(FontListing, NothingUsableAnswersEmpty) {
  TempDir tmp;
  fs::create_directories(tmp / "empty");
  place("broken.ttf", tmp / "junk" / "broken.ttf");
  write_file(tmp / "junk" / "short.ttf", "\x00\x01\x00\x00");
  write_file(tmp / "malformed.conf", "<?xml version=\"1.0\"?>\n<fontconfig><dir");
  const struct {
    const char* what;
    std::string config;
  } cases[] = {
      {"no configuration file", (tmp / "absent.conf").string()},
      {"a malformed configuration", (tmp / "malformed.conf").string()},
  };
  for (const auto& c : cases) {
    ScopedEnv env("FONTCONFIG_FILE", c.config);
    EXPECT_TRUE(quillavent_lib::list_system_fonts().empty()) << c.what;
    EXPECT_EQ(quillavent_lib::font_entries_json(quillavent_lib::list_system_fonts()).dump(), "[]") << c.what;
  }
  for (const char* folder : {"empty", "absent", "junk"}) {
    FontConfigured config(tmp, {(tmp / folder).string()});
    EXPECT_TRUE(quillavent_lib::list_system_fonts().empty()) << folder;
  }
}

TEST(FontListing, ManyFilesKeepTheirOrderWhenReadInParallel) {
  TempDir tmp;
  const fs::path dir = tmp / "fonts";
  const char* kinds[] = {"regular.ttf", "collection.ttc", "italic.ttf", "broken.ttf", "cff.otf"};
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) {
    const char* kind = kinds[i % 5];
    const std::string path = place(kind, dir / (std::to_string(1000 + i) + fs::path(kind).extension().string())).string();
    const int faces = i % 5 == 1 ? 3 : i % 5 == 3 ? 0 : 1;
    expected.insert(expected.end(), faces, path);
  }
  FontConfigured config(tmp, {dir.string()});
  EXPECT_EQ(paths_of(quillavent_lib::list_system_fonts()), expected);
}

TEST(FontListing, EveryCallRescansTheFolders) {
  TempDir tmp;
  const fs::path dir = tmp / "fonts";
  place("regular.ttf", dir / "a.ttf");
  FontConfigured config(tmp, {dir.string()});
  EXPECT_EQ(quillavent_lib::list_system_fonts().size(), 1u);

  place("collection.ttc", dir / "b.ttc");
  EXPECT_EQ(quillavent_lib::list_system_fonts().size(), 4u);

  fs::remove(dir / "a.ttf");
  EXPECT_EQ(paths_of(quillavent_lib::list_system_fonts()), std::vector<std::string>(3, (dir / "b.ttc").string()));
}

TEST(FontListing, TildeFoldersFollowHome) {
  TempDir tmp;
  place("regular.ttf", tmp / "home" / "myfonts" / "a.ttf");
  FontConfigured config(tmp, {"~/myfonts"});
  {
    ScopedEnv home("HOME", (tmp / "home").string());
    EXPECT_EQ(paths_of(quillavent_lib::list_system_fonts()),
              std::vector<std::string>{(tmp / "home" / "myfonts" / "a.ttf").string()});
  }
  {
    ScopedEnv home("HOME", std::nullopt);
    EXPECT_TRUE(quillavent_lib::list_system_fonts().empty());
  }
}

TEST(FontListing, UserConfigurationUnderXdgConfigHomeOrHome) {
  TempDir tmp;
  const fs::path font = place("oblique.ttf", tmp / "userfonts" / "mine.ttf");
  write_file(tmp / "xdg" / "fontconfig" / "fonts.conf", config_text({(tmp / "userfonts").string()}));
  write_file(tmp / "home" / ".config" / "fontconfig" / "fonts.conf", config_text({(tmp / "userfonts").string()}));
  const auto listed = [&] {
    for (const auto& e : quillavent_lib::list_system_fonts())
      if (e.path == font.string()) return true;
    return false;
  };
  ScopedEnv no_file("FONTCONFIG_FILE", std::nullopt);
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", (tmp / "xdg").string()), home("HOME", (tmp / "nohome").string());
    EXPECT_TRUE(listed());
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt), home("HOME", (tmp / "home").string());
    EXPECT_TRUE(listed());
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", (tmp / "elsewhere").string()), home("HOME", (tmp / "home").string());
    EXPECT_FALSE(listed());
  }
}

TEST(FontListing, PathsThatAreNotUtf8AreSentWithReplacements) {
  TempDir tmp;
  const fs::path dir = tmp / "fonts";
  place("regular.ttf", dir / "caf\xE9.ttf");  // Latin-1, not UTF-8
  FontConfigured config(tmp, {dir.string()});
  const auto entries = quillavent_lib::list_system_fonts();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, dir.string() + "/caf\uFFFD.ttf");
  EXPECT_NO_THROW(quillavent_lib::font_entries_json(entries).dump());
}

TEST(FontListing, FoldersReachedTwiceAreScannedOnce) {
  TempDir tmp;
  const fs::path dir = tmp / "fonts";
  place("regular.ttf", dir / "a.ttf");
  place("italic.ttf", dir / "sub" / "b.ttf");
  fs::create_directory_symlink(dir, dir / "sub" / "loop");
  fs::create_directory_symlink(dir / "sub", tmp / "alias");
  fs::create_symlink(dir / "a.ttf", dir / "c.ttf");  // a linked file is a file of its own
  FontConfigured config(tmp, {dir.string(), (dir / "sub").string(), (tmp / "alias").string()});

  const std::string d = dir.string() + "/";
  EXPECT_EQ(paths_of(quillavent_lib::list_system_fonts()),
            (std::vector<std::string>{d + "a.ttf", d + "c.ttf", d + "sub/b.ttf"}));
}

// --- the command ---

class CapturedReply : public quillavent_shell::Reply {
 public:
  void json(Json value) override { answer = std::move(value); }
  void bytes(quillavent_shell::Bytes) override { answer = "bytes"; }
  void error(std::string text) override { answer = "error: " + text; }
  Json answer;
};

TEST(FontCommand, AnswersTheListingWhateverThePayload) {
  TempDir tmp;
  place("italic.ttf", tmp / "fonts" / "a.ttf");
  FontConfigured config(tmp, {(tmp / "fonts").string()});

  auto table = quillavent_context::AssetTable::from_blob(quillavent_tools::build_asset_blob({}));
  ASSERT_TRUE(table);
  auto app = quillavent_shell::Builder()
                 .invoke_handler(quillavent_lib::dispatch_command)
                 .headless()
                 .build(quillavent_context::build_context(std::move(*table)));

  const Json expected = Json::parse(R"([{"family":"Fixture Sans","style":"Italic",)"
                                    R"("postscript_name":"FixtureSans-Italic","path":)" +
                                    Json((tmp / "fonts" / "a.ttf").string()).dump() + "}]");
  for (quillavent_shell::Invocation::Payload payload :
       {quillavent_shell::Invocation::Payload(Json::object()), quillavent_shell::Invocation::Payload(Json(42)),
        quillavent_shell::Invocation::Payload(quillavent_shell::Bytes{1, 2})}) {
    auto reply = std::make_shared<CapturedReply>();
    quillavent_shell::Invocation call("list_system_fonts", std::move(payload), {}, reply);
    ASSERT_TRUE(quillavent_lib::dispatch_command(*app, call));
    EXPECT_EQ(reply->answer, expected);
  }
}

}  // namespace
