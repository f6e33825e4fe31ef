// list_system_fonts over this machine's fonts, beside fontconfig's own tools run
// in the same iteration: fc-list (answers from fontconfig's cache) and fc-scan
// (parses the files, as we do). A ratio above 1 means the peer took longer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "lib/fonts.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the program to its end, reading all it prints; the number of lines.
long run_counting_lines(const std::vector<std::string>& argv) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  long lines = 0;
  char buf[1 << 16];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    for (ssize_t i = 0; i < n; ++i) lines += buf[i] == '\n';
  ::close(out[0]);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? lines : -1;
}

double seconds_of(auto&& fn) {
  const auto start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_ListSystemFontsAgainstFontconfigTools(benchmark::State& state) {
  std::vector<std::string> fc_scan_folders{"fc-scan", "--format", "%{file}\n"};
  for (const auto& f : quillavent_lib::configured_font_folders(quillavent_lib::FontEnv::from_process()))
    if (std::filesystem::is_directory(f)) fc_scan_folders.push_back(f);
  // The files our listing read faces from, for fc-scan over exactly the same set.
  std::vector<std::string> fc_scan_files{"fc-scan", "--format", "%{file}\n"};
  std::set<std::string> seen;
  for (const auto& e : quillavent_lib::list_system_fonts())
    if (seen.insert(e.path).second) fc_scan_files.push_back(e.path);

  const std::vector<std::string> fc_list{"fc-list"};
  double ours = 0, list = 0, scan_folders = 0, scan_files = 0;
  long faces = 0, listed = 0, scanned = 0;
  for (auto _ : state) {
    const double t = seconds_of([&] { faces = static_cast<long>(quillavent_lib::list_system_fonts().size()); });
    state.SetIterationTime(t);
    ours += t;
    list += seconds_of([&] { listed = run_counting_lines(fc_list); });
    scan_folders += seconds_of([&] { scanned = run_counting_lines(fc_scan_folders); });
    scan_files += seconds_of([&] { run_counting_lines(fc_scan_files); });
  }
  if (listed < 0 || scanned < 0) state.SkipWithError("fc-list or fc-scan failed");
  const double n = static_cast<double>(state.iterations());
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["fc_list_faces"] = static_cast<double>(listed);
  state.counters["fc_scan_faces"] = static_cast<double>(scanned);
  state.counters["ours_ms"] = 1e3 * ours / n;
  state.counters["fc_list_ms"] = 1e3 * list / n;
  state.counters["fc_scan_dirs_ms"] = 1e3 * scan_folders / n;
  state.counters["fc_scan_files_ms"] = 1e3 * scan_files / n;
  state.counters["fc_list/ours"] = list / ours;
  state.counters["fc_scan_dirs/ours"] = scan_folders / ours;
  state.counters["fc_scan_files/ours"] = scan_files / ours;
}
BENCHMARK(BM_ListSystemFontsAgainstFontconfigTools)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
