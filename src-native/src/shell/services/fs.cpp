#include <glib.h>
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

std::string expand(std::string_view pattern) {
  if (pattern.starts_with("$FONT")) return user_font_dir() + std::string(pattern.substr(5));
  if (pattern.starts_with("$HOME")) return home_dir() + std::string(pattern.substr(5));
  return std::string(pattern);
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
    if (!in_scope(app, op, path)) {
      call.reject("forbidden path: " + path);
      return;
    }
    if (op == "read_file" || op == "read_text_file") {
      auto r = read_whole_file(path);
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
      std::error_code ec;
      Json entries = Json::array();
      for (auto it = std::filesystem::directory_iterator(path, ec); !ec && it != std::filesystem::directory_iterator();
           it.increment(ec)) {
        std::error_code e2;
        entries.push_back({{"name", it->path().filename().string()},
                           {"isDirectory", it->is_directory(e2)},
                           {"isFile", it->is_regular_file(e2)},
                           {"isSymlink", it->is_symlink(e2)}});
      }
      if (ec)
        call.reject("failed to read directory at path: " + path + " with error: " + os_error_text(ec.value()));
      else
        call.resolve(entries);
    } else if (op == "exists") {
      std::error_code ec;
      call.resolve(std::filesystem::exists(path, ec));
    } else if (op == "mkdir") {
      std::error_code ec;
      const bool recursive = member_or(args, "recursive", false);
      if (recursive)
        std::filesystem::create_directories(path, ec);
      else
        std::filesystem::create_directory(path, ec);
      if (ec)
        call.reject("failed to create directory at path: " + path + " with error: " + os_error_text(ec.value()));
      else
        call.resolve(nullptr);
    } else {
      call.reject("unknown file-system operation " + std::string(op));
    }
  }

 private:
  // The whole-file read also reaches its scope's font folders; every operation
  // reaches what the user picked or dropped.
  static bool in_scope(App& app, std::string_view op, const std::string& path) {
    const std::filesystem::path p(path);
    if (!p.is_absolute()) return false;
    const std::string normal = p.lexically_normal().string();
    if (app.fs_scope().allows(normal)) return true;
    for (const auto& entry : app.context().capability.allowed_scope("fs", op))
      if (glob_match(expand(entry.path), normal)) return true;
    return false;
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
