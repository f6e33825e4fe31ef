/*
 * Finds the sidebar plugins installed as subfolders of the plugins folder under the app data
 * directory, and reads their files for the page. Discovery reads each folder's plugin.json within
 * a size cap and checks its fields. It resolves entry and icon to canonical paths inside the
 * folder, skips bad or duplicate folders with a message on stderr, and sorts the rest by name. A
 * later file read takes such a canonical path, checks that it lies in an installed plugin, and
 * walks it one component at a time without following links. Dotted version strings are compared
 * numerically against a manifest's minimum app version.
 */
#include "sidebar_plugins/sidebar_plugins.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "lib/json_record.hpp"
#include "shell/asset_serving.hpp"
#include "shell/call_args.hpp"
#include "shell/files.hpp"

namespace quillavent_lib::sidebar_plugins {
namespace fs = std::filesystem;
using quillavent_shell::App;
using quillavent_shell::Json;
using quillavent_shell::os_error_text;
using quillavent_shell::UniqueFd;

namespace {

// A plugin is untrusted: its manifest and files are read whole into the page,
// so a huge one (or one linked to an endless device) must not stall start-up.
constexpr quillavent_shell::ReadLimit kManifestLimit{1 << 20, "1 MiB allowed for a plugin manifest"};
// 16 << 20 is 16,777,216 bytes, the cap on any one plugin file read through read_plugin_file_in.
constexpr quillavent_shell::ReadLimit kFileLimit{16 << 20, "16 MiB allowed for a plugin file"};

// The fields expected in plugin.json. themed and minAppVersion have optional types, and validate
// reads them only through member_or and contains.
const RecordSpec kManifest{
    "struct SidebarPluginManifest",
    {
        {"id", FieldType::Text, true},
        {"name", FieldType::Text, true},
        {"version", FieldType::Text, true},
        {"entry", FieldType::Text, true},
        {"icon", FieldType::Text, true},
        {"width", FieldType::U32, true},
        {"height", FieldType::U32, true},
        {"themed", FieldType::OptionalBool, false},
        {"minAppVersion", FieldType::OptionalText, false},
    },
    7,
};

// Characters that change how the text around them shows rather than showing
// themselves: C0 and C1 controls, and the bidirectional marks, embeddings,
// overrides and isolates (a name could otherwise read backwards).
bool is_control(gunichar c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x61c || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Double quotes around the text, with quotes, backslashes and control characters escaped.
std::string quoted_text(std::string_view s) {
  std::string out = "\"";
  const bool utf8 = g_utf8_validate_len(s.data(), s.size(), nullptr);
  for (std::size_t i = 0; i < s.size();) {
    const gunichar c = utf8 ? g_utf8_get_char(s.data() + i) : static_cast<unsigned char>(s[i]);
    const std::size_t length = utf8 ? static_cast<std::size_t>(g_utf8_next_char(s.data() + i) - (s.data() + i)) : 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (is_control(c)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
      out += buf;
    } else {
      out.append(s.substr(i, length));
    }
    i += length;
  }
  return out + "\"";
}

// The first control character in the text, if any.
std::optional<gunichar> first_control(std::string_view s) {
  // Steps by UTF-8 code point, so the text must be valid UTF-8 for each step to land on the start
  // of a character.
  for (const char* p = s.data(); p < s.data() + s.size(); p = g_utf8_next_char(p))
    if (is_control(g_utf8_get_char(p))) return g_utf8_get_char(p);
  return std::nullopt;
}

// Strips only ASCII whitespace from both ends; empty or all-whitespace text gives an empty string,
// and "  x " gives "x".
std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

// 1 to 64 ASCII letters, digits, hyphens or underscores; anything else, non-ASCII letters
// included, fails.
bool valid_id(std::string_view id) {
  return !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// create_folders returns an error number, with 0 meaning success.
std::optional<CommandError> make_folder(const fs::path& folder) {
  if (const int err = quillavent_shell::create_folders(folder.string())) return CommandError{os_error_text(err)};
  return std::nullopt;
}

// realpath with a null buffer allocates its result, which is copied and then freed; on failure
// errno is returned, and callers tell the cases apart by the variant's alternative.
std::variant<fs::path, int> real_path(const fs::path& p) {
  char* real = ::realpath(p.c_str(), nullptr);
  if (!real) return errno;
  fs::path out(real);
  std::free(real);
  return out;
}

// One folder's record, or the reason it is skipped.
std::variant<DiscoveredSidebarPlugin, std::string> validate(const fs::path& folder, const std::string& app_version) {
  const fs::path manifest_path = folder / "plugin.json";
  // The checks run in order and the first one that fails gives the reason returned, so a manifest
  // reports one problem at a time.
  auto bytes = quillavent_shell::read_whole_file(manifest_path.string(), kManifestLimit);
  if (auto* err = std::get_if<quillavent_shell::FileError>(&bytes))
    return "failed to read " + manifest_path.string() + ": " + err->text;
  const auto& b = std::get<quillavent_shell::Bytes>(bytes);
  // The bytes are viewed as text without copying; read_record checks the shape and field types
  // against kManifest.
  auto parsed = read_record(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), kManifest);
  if (auto* err = std::get_if<std::string>(&parsed)) return "invalid plugin.json: " + *err;
  const Json& m = std::get<Json>(parsed);
  DiscoveredSidebarPlugin p;
  p.id = m["id"];
  p.name = m["name"];
  p.version = m["version"];
  p.width = m["width"];
  p.height = m["height"];
  // themed is false when absent.
  p.themed = quillavent_shell::member_or(m, "themed", false);
  if (!valid_id(p.id)) return "invalid plugin id " + quoted_text(p.id) + " (use 1-64 chars: letters, digits, -, _)";
  if (trimmed(p.name).empty()) return std::string("manifest.name must be non-empty");
  if (const auto c = first_control(p.name)) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*c));
    return "manifest.name " + quoted_text(p.name) + " holds the control character " + code;
  }
  // A zero in either dimension is refused.
  if (p.width == 0 || p.height == 0) return std::string("manifest width and height must be greater than zero");
  // A blank minimum is ignored; otherwise the app version must be at least the required one, so
  // app 1.4 with minAppVersion 1.10 is refused.
  if (m.contains("minAppVersion")) {
    const std::string required = m["minAppVersion"];
    if (!trimmed(required).empty() && !version_at_least(app_version, required))
      return "requires app version " + required + " (current " + app_version + ")";
  }
  // entry and icon both go through resolve_plugin_file, so each must be a regular file inside the
  // folder once links are resolved; the canonical path is stored, with bytes that are not UTF-8
  // made lossy.
  for (const auto& [key, out] : {std::pair{"entry", &p.entry_path}, std::pair{"icon", &p.icon_path}}) {
    auto resolved = resolve_plugin_file(folder, m[key].get<std::string>());
    if (auto* err = std::get_if<CommandError>(&resolved)) return err->text;
    *out = quillavent_shell::utf8_lossy(std::get<fs::path>(resolved).string());
  }
  return p;
}

}  // namespace

// Splits at dots into numbers, drops one leading + per part, and skips any part that is empty,
// holds a non-digit or exceeds 32 bits; "1.2.3-beta" gives [1, 2] and "2..7" gives [2, 7]. The <=
// bound lets the part after a final dot be seen, and it is then skipped as empty.
std::vector<std::uint32_t> version_tuple(std::string_view version) {
  std::vector<std::uint32_t> out;
  std::size_t start = 0;
  while (start <= version.size()) {
    const auto dot = version.find('.', start);
    std::string_view part = version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    start = dot == std::string_view::npos ? version.size() + 1 : dot + 1;
    if (part.starts_with('+')) part.remove_prefix(1);
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    std::uint64_t v = 0;
    bool overflow = false;
    for (char c : part) {
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
      // Checked after each digit, so 4294967296 is dropped while 4294967295 is kept.
      if (v > 0xffffffffULL) {
        overflow = true;
        break;
      }
    }
    if (!overflow) out.push_back(static_cast<std::uint32_t>(v));
  }
  return out;
}

// Compares part by part, with missing parts counting as 0, and decides at the first difference:
// "1.2" against "1.2.0" is equal and passes, and "1.10" against "1.9" passes since 10 > 9.
bool version_at_least(std::string_view current, std::string_view required) {
  const auto c = version_tuple(current), r = version_tuple(required);
  for (std::size_t i = 0; i < std::max(c.size(), r.size()); ++i) {
    const std::uint32_t a = i < c.size() ? c[i] : 0, b = i < r.size() ? r[i] : 0;
    if (a != b) return b < a;
  }
  return true;
}

namespace {

// The checks on a relative path's text, before anything is looked up.
std::optional<CommandError> unsafe_relative_path(std::string_view rel) {
  const std::string shown(rel);
  const auto unsafe = [&] { return CommandError{"unsafe relative path: " + shown}; };
  // Empty text, any backslash and a leading slash are refused before the components are looked at.
  if (rel.empty() || rel.find('\\') != std::string_view::npos || rel.front() == '/') return unsafe();
  // A NUL would cut the path short where the system reads it, and no other
  // control character belongs in a file name a manifest gives.
  if (std::any_of(rel.begin(), rel.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return CommandError{"unsafe relative path: " + quoted_text(rel) + " holds a control character"};
  // Components: a leading "." and ".." anywhere are refused; later "." and
  // repeated slashes are not components.
  std::size_t start = 0;
  // first stays true until the first non-empty component, so only a leading "." is refused: "./a"
  // fails while "a/./b" and "a//b" pass.
  bool first = true;
  while (start < rel.size()) {
    const auto slash = rel.find('/', start);
    const std::string_view part = rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    start = slash == std::string_view::npos ? rel.size() : slash + 1;
    if (part.empty()) continue;
    if (part == "..") return unsafe();
    if (part == "." && first) return unsafe();
    first = false;
  }
  return std::nullopt;
}

}  // namespace

// The folder and folder/rel are both canonicalized with realpath, so links anywhere in either are
// resolved before the containment check.
std::variant<fs::path, CommandError> resolve_plugin_file(const fs::path& folder, std::string_view rel) {
  const std::string shown(rel);
  if (auto unsafe = unsafe_relative_path(rel)) return *unsafe;
  auto base = real_path(folder);
  if (auto* err = std::get_if<int>(&base)) return CommandError{"plugin dir missing: " + os_error_text(*err)};
  auto file = real_path(std::get<fs::path>(base) / std::string(rel));
  if (auto* err = std::get_if<int>(&file)) return CommandError{"file not found (" + shown + "): " + os_error_text(*err)};
  const fs::path& root = std::get<fs::path>(base);
  const fs::path& target = std::get<fs::path>(file);
  // The comparison is by component, not by text, so root /p/a does not contain /p/ab/x; every root
  // component must match the start of the target.
  auto [end, _] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  if (end != root.end()) return CommandError{"path escapes plugin dir: " + shown};
  struct stat st {};
  // stat on the resolved path: directories, devices and paths that vanished are all reported as
  // not a file.
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return CommandError{"not a file: " + shown};
  return target;
}

std::variant<quillavent_shell::Bytes, CommandError> read_plugin_file_in(const fs::path& plugins_folder,
                                                                        std::string_view path) {
  const std::string shown(path);
  // Checked first because the system reads paths as C strings, which a NUL would cut short.
  if (path.find('\0') != std::string_view::npos) return CommandError{"file name contained an unexpected NUL byte"};
  auto root = real_path(plugins_folder);
  if (auto* err = std::get_if<int>(&root)) return CommandError{"plugins folder missing: " + os_error_text(*err)};
  // Discovery answers canonical paths, so a plugin file starts with the
  // canonical plugins folder; the first component after it names the plugin.
  std::string prefix = std::get<fs::path>(root).string();
  if (!prefix.ends_with('/')) prefix += '/';
  const auto outside = [&] { return CommandError{"not a file of an installed plugin: " + shown}; };
  if (!path.starts_with(prefix)) return outside();
  const std::string_view rest = path.substr(prefix.size());
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return outside();
  const std::string_view name = rest.substr(0, slash);
  if (name.empty() || name == "." || name == "..") return outside();
  // The file is reached from the plugins folder one component at a time, and
  // read from what was opened: no link is followed (discovery lists no linked
  // folder, and its paths have their links resolved), and nothing is looked up
  // by name a second time, so a file swapped for a link meanwhile gives nothing.
  const std::string_view rel = rest.substr(slash + 1);
  if (auto unsafe = unsafe_relative_path(rel)) return *unsafe;
  const std::string shown_rel(rel);
  // O_PATH opens the folder only as an anchor for the *at calls below.
  UniqueFd dir(::open(std::get<fs::path>(root).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return CommandError{"plugins folder missing: " + os_error_text(errno)};
  std::vector<std::string> parts{std::string(name)};
  // Empty components and "." are left out, leaving only names to open; ".." was already refused.
  for (std::size_t start = 0; start < rel.size();) {
    const auto end = std::min(rel.find('/', start), rel.size());
    if (end > start && rel.substr(start, end - start) != ".") parts.emplace_back(rel.substr(start, end - start));
    start = end + 1;
  }
  const auto not_found = [&](int err) { return CommandError{"file not found (" + shown_rel + "): " + os_error_text(err)}; };
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool plugin_folder = i == 0, last = i + 1 == parts.size();
    // A look first, for the reason and so that no device is even opened.
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW looks at a link itself, so it is reported rather than resolved; a
    // missing plugin folder is reported as outside.
    if (::fstatat(dir.get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return plugin_folder ? outside() : not_found(errno);
    if (plugin_folder && !S_ISDIR(st.st_mode)) return outside();
    if (S_ISLNK(st.st_mode)) return CommandError{"link not followed: " + shown_rel};
    if (!last && !S_ISDIR(st.st_mode)) return not_found(ENOTDIR);
    if (last && !S_ISREG(st.st_mode)) return CommandError{"not a file: " + shown_rel};
    // O_NOFOLLOW holds even if the entry was swapped since the look, and the
    // look after opening catches any other kind swapped in.
    const int flags = last ? O_RDONLY | O_NONBLOCK | O_NOCTTY : O_PATH | O_DIRECTORY;
    // If a FIFO is swapped in after the look, O_NONBLOCK keeps the read-only open from waiting for
    // a writer, and the fstat below refuses it.
    UniqueFd next(::openat(dir.get(), parts[i].c_str(), flags | O_NOFOLLOW | O_CLOEXEC));
    // O_NOFOLLOW fails with ELOOP on a link, and O_DIRECTORY with ENOTDIR on something that is not
    // a folder, so both are reported as a link not followed.
    if (!next) return errno == ELOOP || errno == ENOTDIR ? CommandError{"link not followed: " + shown_rel} : not_found(errno);
    if (last && (::fstat(next.get(), &st) != 0 || !S_ISREG(st.st_mode))) return CommandError{"not a file: " + shown_rel};
    // Each opened descriptor replaces the one before, so after the loop dir holds the file itself.
    dir = std::move(next);
  }
  // Reads from the descriptor opened last, up to the 16 MiB cap.
  auto bytes = quillavent_shell::read_to_end(dir.get(), kFileLimit);
  if (auto* err = std::get_if<quillavent_shell::FileError>(&bytes)) return CommandError{err->text};
  return std::move(std::get<quillavent_shell::Bytes>(bytes));
}

std::variant<quillavent_shell::Bytes, CommandError> read_plugin_file(App& app, std::string_view path) {
  auto root = plugins_root(app);
  if (auto* err = std::get_if<CommandError>(&root)) return *err;
  return read_plugin_file_in(std::get<fs::path>(root), path);
}

// The folder is not created here; ensure_plugins_directory and discover_in create it.
std::variant<fs::path, CommandError> plugins_root(App& app) { return app.app_data_dir() / "plugins"; }

// Creates the folder and any missing parents, then returns its path as text, with bytes that are
// not UTF-8 made lossy.
std::variant<std::string, CommandError> ensure_plugins_directory(App& app) {
  auto root = plugins_root(app);
  if (auto* err = std::get_if<CommandError>(&root)) return *err;
  if (auto err = make_folder(std::get<fs::path>(root))) return *err;
  return quillavent_shell::utf8_lossy(std::get<fs::path>(root).string());
}

std::variant<std::vector<DiscoveredSidebarPlugin>, CommandError> discover_in(const fs::path& folder,
                                                                             const std::string& app_version) {
  // The folder is created first, so a fresh install discovers an empty list instead of failing.
  if (auto err = make_folder(folder)) return *err;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return CommandError{os_error_text(errno)};
  std::vector<DiscoveredSidebarPlugin> found;
  std::set<std::string> ids;
  for (;;) {
    // errno is cleared before each readdir because a null return means either the end or an error,
    // and only errno tells which.
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      if (errno != 0) {
        const int err = errno;
        ::closedir(dir);
        return CommandError{os_error_text(err)};
      }
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const fs::path entry = folder / name;
    struct stat st {};
    // lstat does not follow links, so a link to a folder is not S_ISDIR and is skipped along with
    // plain files; a failed look ends the whole discovery with that error.
    if (::lstat(entry.c_str(), &st) != 0) {
      const int err = errno;
      ::closedir(dir);
      return CommandError{os_error_text(err)};
    }
    if (!S_ISDIR(st.st_mode)) continue;
    // Folder names that are not UTF-8 are logged as <unknown>.
    const std::string label = g_utf8_validate_len(name.data(), name.size(), nullptr) ? name : "<unknown>";
    auto checked = validate(entry, app_version);
    if (auto* reason = std::get_if<std::string>(&checked)) {
      std::fprintf(stderr, "Quillavent: skipping plugin folder %s: %s\n", label.c_str(), reason->c_str());
      continue;
    }
    auto& plugin = std::get<DiscoveredSidebarPlugin>(checked);
    // The first folder read with an id wins; readdir order is unspecified, so which folder wins
    // depends on the directory's order.
    if (!ids.insert(plugin.id).second) {
      std::fprintf(stderr, "Quillavent: skipping duplicate plugin id %s in %s\n", quoted_text(plugin.id).c_str(),
                   entry.c_str());
      continue;
    }
    found.push_back(std::move(plugin));
  }
  ::closedir(dir);
  // A stable sort on byte-wise name comparison, so plugins with equal names keep their read order.
  std::stable_sort(found.begin(), found.end(),
                   [](const DiscoveredSidebarPlugin& a, const DiscoveredSidebarPlugin& b) { return a.name < b.name; });
  // Flushed so the skip messages are written out now rather than left buffered.
  std::fflush(stderr);
  return found;
}

std::variant<Json, CommandError> discover_sidebar_plugins_command(App& app) {
  auto root = plugins_root(app);
  if (auto* err = std::get_if<CommandError>(&root)) return *err;
  // Minimum versions are checked against the running package version.
  auto r = discover_in(std::get<fs::path>(root), app.context().package.version.to_string());
  if (auto* err = std::get_if<CommandError>(&r)) return *err;
  return to_json(std::get<0>(r));
}

// Field names are written in camelCase: entry_path becomes entryPath and icon_path becomes
// iconPath.
Json to_json(const std::vector<DiscoveredSidebarPlugin>& plugins) {
  Json out = Json::array();
  for (const auto& p : plugins)
    out.push_back({{"id", p.id},
                   {"name", p.name},
                   {"version", p.version},
                   {"entryPath", p.entry_path},
                   {"iconPath", p.icon_path},
                   {"width", p.width},
                   {"height", p.height},
                   {"themed", p.themed}});
  return out;
}

}  // namespace quillavent_lib::sidebar_plugins
