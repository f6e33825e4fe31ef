#include "user_resources/user_resources.hpp"

#include <dirent.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "shell/asset_serving.hpp"
#include "shell/files.hpp"

namespace quillavent_lib::user_resources {
namespace fs = std::filesystem;
using quillavent_shell::App;
using quillavent_shell::Json;

namespace {

constexpr std::size_t kMaxNameLength = 120;

constexpr const char* kReserved[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                     "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                     "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

CommandError invalid(std::string_view name) { return CommandError{"invalid resource name " + quoted_name(name)}; }

bool is_reserved(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return std::any_of(std::begin(kReserved), std::end(kReserved), [&](const char* r) { return stem == r; });
}

// Folder and missing ancestors, 0777 before the umask.
std::optional<CommandError> make_folder(const fs::path& folder) {
  if (const int err = quillavent_shell::create_folders(folder.string())) return CommandError{quillavent_shell::os_error_text(err)};
  return std::nullopt;
}

}  // namespace

std::string quoted_name(std::string_view name) {
  std::string out = "\"";
  const char* p = name.data();
  const char* end = p + name.size();
  while (p < end) {
    if (*p == '\0') {  // GLib's decoder refuses NUL, so it is handled here
      out += "\\0";
      ++p;
      continue;
    }
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(*p));
      out += buf;
      ++p;
      continue;
    }
    const char* next = g_utf8_next_char(p);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (g_unichar_iscntrl(c) || !g_unichar_isprint(c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.append(p, next);
        }
    }
    p = next;
  }
  return out + "\"";
}

std::variant<fs::path, CommandError> resources_root(App& app) { return app.app_data_dir() / "resources"; }

std::variant<fs::path, CommandError> resource_path_in(const fs::path& root, std::string_view name) {
  if (name.empty()) return invalid(name);
  // Names arrive as JSON text, so they are UTF-8: count the bytes that start a character.
  const auto length = std::count_if(name.begin(), name.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  if (static_cast<std::size_t>(length) > kMaxNameLength) return invalid(name);
  if (name == "." || name == "..") return invalid(name);
  if (name.find_first_of("/\\") != std::string_view::npos) return invalid(name);
  if (name.find_first_of("<>:\"|?*") != std::string_view::npos) return invalid(name);
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return invalid(name);
  if (name.back() == '.' || name.back() == ' ' || name.front() == ' ') return invalid(name);
  if (is_reserved(name)) return invalid(name);
  const fs::path as_path{std::string(name)};
  if (std::distance(as_path.begin(), as_path.end()) != 1 || as_path.filename() != as_path) return invalid(name);
  return root / as_path;
}

std::variant<fs::path, CommandError> resource_path(App& app, std::string_view name) {
  // The name is checked first, so a bad name never costs a folder lookup.
  auto checked = resource_path_in("/", name);
  if (auto* err = std::get_if<CommandError>(&checked)) return *err;
  auto root = resources_root(app);
  if (auto* err = std::get_if<CommandError>(&root)) return *err;
  return std::get<fs::path>(root) / std::string(name);
}

std::variant<std::string, CommandError> user_resource_path(App& app, std::string_view name) {
  auto path = resource_path(app, name);
  if (auto* err = std::get_if<CommandError>(&path)) return *err;
  const fs::path& p = std::get<fs::path>(path);
  if (auto err = make_folder(p.parent_path())) return *err;
  return quillavent_shell::utf8_lossy(p.string());
}

std::variant<std::vector<UserResourceEntry>, CommandError> list_user_resources(App& app) {
  auto root = resources_root(app);
  if (auto* err = std::get_if<CommandError>(&root)) return *err;
  const fs::path& folder = std::get<fs::path>(root);
  if (auto err = make_folder(folder)) return *err;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return CommandError{quillavent_shell::os_error_text(errno)};
  std::vector<UserResourceEntry> entries;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name.empty() || name.front() == '.') continue;
    if (!g_utf8_validate_len(name.data(), name.size(), nullptr)) continue;
    const fs::path p = folder / name;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    entries.push_back({name, quillavent_shell::utf8_lossy(p.string()), static_cast<std::uint64_t>(st.st_size)});
  }
  ::closedir(dir);
  std::stable_sort(entries.begin(), entries.end(),
                   [](const UserResourceEntry& a, const UserResourceEntry& b) { return a.name < b.name; });
  return entries;
}

std::variant<std::monostate, CommandError> delete_user_resource(App& app, std::string_view name) {
  auto path = resource_path(app, name);
  if (auto* err = std::get_if<CommandError>(&path)) return *err;
  if (::unlink(std::get<fs::path>(path).c_str()) != 0 && errno != ENOENT)
    return CommandError{quillavent_shell::os_error_text(errno)};
  return std::monostate{};
}

std::variant<std::string, CommandError> ensure_resources_directory(App& app) {
  auto root = resources_root(app);
  if (auto* err = std::get_if<CommandError>(&root)) return *err;
  const fs::path& folder = std::get<fs::path>(root);
  if (auto err = make_folder(folder)) return *err;
  return quillavent_shell::utf8_lossy(folder.string());
}

Json to_json(const std::vector<UserResourceEntry>& entries) {
  Json out = Json::array();
  for (const auto& e : entries) out.push_back({{"name", e.name}, {"path", e.path}, {"size", e.size}});
  return out;
}

}  // namespace quillavent_lib::user_resources
