#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "shell/asset_serving.hpp"
#include "shell/file_assets.hpp"
#include "test_app.hpp"

namespace fs = std::filesystem;
using quillavent_shell::serve_file_asset;

namespace {

// As the page's encodeURIComponent writes a path.
std::string encoded(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("-_.!~*'()", c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string served(quillavent_shell::App& app, const std::string& view, const std::string& uri) {
  auto r = serve_file_asset(app, view, uri);
  if (auto* refused = std::get_if<std::string>(&r)) return "refused: " + *refused;
  const auto& file = std::get<quillavent_shell::FileAsset>(r);
  return file.content_type + " " + std::string(file.bytes.begin(), file.bytes.end());
}

}  // namespace

// The scheme reaches exactly what the page's own reads reach: picked files
// through the file-system service, installed plugins' files, nothing else.
TEST(FileAssets, ServeOnlyWhatThePageCouldReadAnyway) {
  const fs::path root = fs::temp_directory_path() / ("qv-file-assets-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path plugin = root / "app.quillavent" / "plugins" / "p";
  fs::create_directories(plugin);
  std::ofstream(plugin / "icon.svg") << "<svg/>";
  std::ofstream(root / "picked.png") << "\x89PNG\r\n\x1a\n";
  std::ofstream(root / "secret.txt") << "secret";
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string saved_value = saved ? saved : "";
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  {
    TestApp t;
    t.app->fs_scope().allow_file(root / "picked.png");
    const std::string local = "quillavent://localhost/index.html";
    const std::string picked = (root / "picked.png").string();
    const std::string icon = fs::canonical(plugin / "icon.svg").string();
    const std::string secret = (root / "secret.txt").string();
    const std::string url = "qv-asset://localhost/";
    struct Case {
      std::string view, uri, expected;
    };
    const Case cases[] = {
        {local, url + encoded(picked), "image/png \x89PNG\r\n\x1a\n"},
        {local, url + encoded(icon), "image/svg+xml <svg/>"},
        {local, url + picked.substr(1), "image/png \x89PNG\r\n\x1a\n"},
        {local, url + encoded(picked) + "?v=2#top", "image/png \x89PNG\r\n\x1a\n"},
        {local, url + encoded(secret), "refused: forbidden path: " + secret},
        {local, url + encoded(root.string() + "/x/../secret.txt"), "refused: forbidden path: " + root.string() + "/x/../secret.txt"},
        {local, url + encoded(root.string() + "/missing.png"), "refused: forbidden path: " + root.string() + "/missing.png"},
        {local, url, "refused: forbidden path: /index.html"},
        {"https://example.com/", url + encoded(picked), "refused: not the application's own content"},
        {"", url + encoded(icon), "refused: not the application's own content"},
    };
    for (const Case& c : cases) EXPECT_EQ(served(*t.app, c.view, c.uri), c.expected) << c.view << " " << c.uri;
  }
  if (saved) setenv("XDG_DATA_HOME", saved_value.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
  fs::remove_all(root);
}

// What a request for the application's files may say of its requester: its
// own document's origin and address, or nothing.
TEST(FileAssets, OnlyTheApplicationsOwnDocumentIsAnswered) {
  using List = std::vector<std::pair<std::string, std::string>>;
  const std::pair<List, bool> cases[] = {
      {{}, true},
      {{{"Origin", "quillavent://localhost"}, {"Referer", "quillavent://localhost/index.html"}}, true},
      {{{"referer", "quillavent://localhost/"}}, true},
      {{{"Origin", "null"}}, false},
      {{{"Referer", "about:srcdoc"}}, false},
      {{{"Origin", "quillavent://localhost"}, {"Referer", "about:srcdoc"}}, false},
      {{{"origin", "quillavent://localhost.example"}}, false},
      {{{"Referer", "quillavent://localhostile/"}}, false},
      {{{"Origin", "https://example.com"}}, false},
  };
  for (const auto& [list, answered] : cases) {
    std::string shown;
    for (const auto& [n, v] : list) shown += n + ": " + v + "; ";
    EXPECT_EQ(quillavent_shell::from_own_document(quillavent_shell::Headers(list)), answered) << shown;
  }
}
