#include "lib/pending_open.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace quillavent_lib {

std::vector<std::string> process_args() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] != '\0') continue;
    args.emplace_back(all, start, i - start);
    start = i + 1;
  }
  if (start < all.size()) args.emplace_back(all, start);
  return args;
}

std::vector<std::string> open_paths_from_args(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.empty() || a.front() == '-') continue;
    struct stat st {};
    if (::stat(a.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The path travels as JSON text; one that is not UTF-8 cannot arrive intact.
    if (!g_utf8_validate_len(a.data(), a.size(), nullptr)) {
      std::fprintf(stderr, "Quillavent: skipping a command-line path that is not valid UTF-8\n");
      continue;
    }
    out.push_back(a);
  }
  return out;
}

std::vector<std::string> open_paths_from_args() { return open_paths_from_args(process_args()); }

void queue_open_paths(quillavent_shell::App& app, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  auto& pending = app.state<PendingOpenFiles>();
  {
    std::lock_guard lock(pending.mutex);
    pending.paths.insert(pending.paths.end(), paths.begin(), paths.end());
  }
  app.emit("quillavent:open-files", quillavent_shell::Json(paths));
}

std::vector<std::string> take_pending_open_files(quillavent_shell::App& app) {
  auto& pending = app.state<PendingOpenFiles>();
  std::lock_guard lock(pending.mutex);
  return std::exchange(pending.paths, {});
}

}  // namespace quillavent_lib
