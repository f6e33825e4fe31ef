#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "shell/call_args.hpp"
#include "shell/files.hpp"
#include "shell/services.hpp"

namespace quillavent_shell {

bool glob_match(std::string_view pattern, std::string_view path) {
  if (pattern.empty()) return path.empty();
  if (pattern.starts_with("**")) {
    std::string_view rest = pattern.substr(2);
    if (rest.starts_with('/')) rest.remove_prefix(1);
    // "**" matches any run of characters, folder separators included.
    for (std::size_t i = 0; i <= path.size(); ++i)
      if (glob_match(rest, path.substr(i)) || (rest.empty())) return true;
    return false;
  }
  if (pattern.front() == '*') {
    for (std::size_t i = 0; i <= path.size(); ++i) {
      if (glob_match(pattern.substr(1), path.substr(i))) return true;
      if (i < path.size() && path[i] == '/') break;
    }
    return false;
  }
  if (path.empty()) return false;
  if (pattern.front() == '?') return path.front() != '/' && glob_match(pattern.substr(1), path.substr(1));
  return pattern.front() == path.front() && glob_match(pattern.substr(1), path.substr(1));
}

namespace {

std::string home_dir() { return g_get_home_dir(); }

std::string user_font_dir() { return (std::filesystem::path(g_get_user_data_dir()) / "fonts").string(); }

// The pattern with its base folder filled in; with `resolved`, that folder's
// own links resolved too, to match paths whose links are resolved.
std::string expand(std::string_view pattern, bool resolved) {
  std::string out = pattern.starts_with("$FONT")   ? user_font_dir() + std::string(pattern.substr(5))
                    : pattern.starts_with("$HOME") ? home_dir() + std::string(pattern.substr(5))
                                                   : std::string(pattern);
  const auto glob = out.find_first_of("*?[");
  const auto cut = out.rfind('/', glob);
  if (!resolved || cut == std::string::npos || cut == 0) return out;
  return resolved_or_given(out.substr(0, cut)) + out.substr(cut);
}

class FsService final : public Service {
 public:
  std::string_view name() const override { return "fs"; }

  void handle(App& app, std::string_view op, Invocation& call) override {
    const Json& args = call.args();
    if (op == "read_text_file_lines_next") {
      next_line(args, call);
      return;
    }
    if (!args.contains("path") || !args["path"].is_string()) {
      call.reject("missing path");
      return;
    }
    const std::string path = args["path"];
    const auto forbidden = [&] { call.reject("forbidden path: " + path); };
    // Checked as given, and then each operation goes on from what it opened
    // or looked up, once that has passed the scope again, links resolved.
    if (!in_scope(app, op, path)) return forbidden();
    if (op == "read_file" || op == "read_text_file") {
      auto r = read_allowed_file(path, [&](const std::string& real) { return in_scope(app, op, real, true); });
      if (std::holds_alternative<Forbidden>(r)) return forbidden();
      if (auto* err = std::get_if<FileError>(&r)) {
        call.reject("failed to read file at path: " + path + " with error: " + err->text);
      } else if (op == "read_file") {
        call.resolve_bytes(std::move(std::get<Bytes>(r)));
      } else {
        const Bytes& b = std::get<Bytes>(r);
        call.resolve(std::string(b.begin(), b.end()));
      }
    } else if (op == "read_text_file_lines") {
      auto opened = open_regular_file(path);
      if (auto* err = std::get_if<FileError>(&opened)) {
        call.reject("failed to open file at path: " + path + " with error: " + err->text);
        return;
      }
      UniqueFd& fd = std::get<UniqueFd>(opened);
      if (!opened_in_scope(app, op, fd.get())) return forbidden();
      std::shared_ptr<std::FILE> stream(::fdopen(fd.get(), "r"), [](std::FILE* f) {
        if (f) std::fclose(f);
      });
      if (!stream) {
        const int err = errno;
        call.reject("failed to open file at path: " + path + " with error: " + os_error_text(err));
        return;
      }
      fd.release();  // the stream owns it now
      std::lock_guard lock(mutex_);
      const int id = next_id_++;
      lines_[id] = stream;
      Json first = read_line(id);
      call.resolve(Json{{"id", id}, {"line", first}});
    } else if (op == "read_dir") {
      const auto failed = [&](int err) {
        call.reject("failed to read directory at path: " + path + " with error: " + os_error_text(err));
      };
      UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
      if (!fd) return failed(errno);
      if (!opened_in_scope(app, op, fd.get())) return forbidden();
      const int dir_fd = fd.get();
      std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(dir_fd), ::closedir);
      if (!dir) return failed(errno);
      fd.release();  // the listing owns it now
      Json entries = Json::array();
      for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) {
          if (errno != 0) return failed(errno);
          break;
        }
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat own {}, target {};
        const bool link = ::fstatat(dir_fd, e->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
        const bool seen = ::fstatat(dir_fd, e->d_name, &target, 0) == 0;
        entries.push_back({{"name", name},
                           {"isDirectory", seen && S_ISDIR(target.st_mode)},
                           {"isFile", seen && S_ISREG(target.st_mode)},
                           {"isSymlink", link}});
      }
      call.resolve(entries);
    } else if (op == "exists") {
      std::error_code ec;
      const bool found = std::filesystem::exists(path, ec);
      if (found && !in_scope(app, op, resolved_or_given(path), true)) return forbidden();
      call.resolve(found);
    } else if (op == "mkdir") {
      make_folder(app, op, path, member_or(args, "recursive", false), call);
    } else {
      call.reject("unknown file-system operation " + std::string(op));
    }
  }

 private:
  // The whole-file read also reaches its scope's font folders; every operation
  // reaches what the user picked or dropped. `resolved`: the path has its
  // links resolved, and is matched against folders with theirs resolved.
  static bool in_scope(App& app, std::string_view op, const std::string& path, bool resolved = false) {
    const std::filesystem::path p(path);
    if (!p.is_absolute()) return false;
    const std::string normal = p.lexically_normal().string();
    if (app.fs_scope().allows(normal)) return true;
    for (const auto& entry : app.context().capability.allowed_scope("fs", op))
      if (glob_match(expand(entry.path, resolved), normal)) return true;
    return false;
  }

  static bool opened_in_scope(App& app, std::string_view op, int fd) {
    const auto real = opened_path(fd);
    return real && in_scope(app, op, *real, true);
  }

  // Looks up the folders that exist from the root, then checks where the new
  // ones would be, links resolved, and makes them below the folder it holds.
  static void make_folder(App& app, std::string_view op, const std::string& path, bool recursive, Invocation& call) {
    const auto failed = [&](int err) {
      call.reject("failed to create directory at path: " + path + " with error: " + os_error_text(err));
    };
    std::vector<std::string> parts;
    for (const auto& part : std::filesystem::path(path).lexically_normal().relative_path())
      if (!part.empty()) parts.push_back(part.string());
    UniqueFd dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t have = 0;
    for (; have < parts.size(); ++have) {
      UniqueFd next(::openat(dir.get(), parts[have].c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!next) {
        if (errno != ENOENT) return failed(errno);
        break;
      }
      dir = std::move(next);
    }
    const auto base = opened_path(dir.get());
    std::filesystem::path target = base ? *base : "";
    for (std::size_t i = have; i < parts.size(); ++i) target /= parts[i];
    if (!base || !in_scope(app, op, target.string(), true)) return call.reject("forbidden path: " + path);
    if (!recursive && parts.size() - have > 1) return failed(ENOENT);
    for (std::size_t i = have; i < parts.size(); ++i) {
      if (::mkdirat(dir.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) return failed(errno);
      UniqueFd next(::openat(dir.get(), parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) return failed(errno == ELOOP ? EEXIST : errno);
      dir = std::move(next);
    }
    call.resolve(nullptr);
  }

  Json read_line(int id) {
    auto it = lines_.find(id);
    if (it == lines_.end()) return nullptr;
    char* buffer = nullptr;
    std::size_t capacity = 0;
    const ssize_t n = ::getline(&buffer, &capacity, it->second.get());
    if (n < 0) {
      std::free(buffer);
      lines_.erase(it);
      return nullptr;
    }
    std::string line(buffer, static_cast<std::size_t>(n));
    std::free(buffer);
    if (line.ends_with('\n')) line.pop_back();
    if (line.ends_with('\r')) line.pop_back();
    return line;
  }

  void next_line(const Json& args, Invocation& call) {
    if (!args.contains("id") || !args["id"].is_number_integer()) {
      call.reject("missing id");
      return;
    }
    std::lock_guard lock(mutex_);
    call.resolve(Json{{"line", read_line(args["id"].get<int>())}});
  }

  std::mutex mutex_;
  int next_id_ = 1;
  std::map<int, std::shared_ptr<std::FILE>> lines_;
};

}  // namespace

std::unique_ptr<Service> make_fs_service() { return std::make_unique<FsService>(); }

}  // namespace quillavent_shell
