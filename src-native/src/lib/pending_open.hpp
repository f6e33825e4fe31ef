#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace quillavent_lib {

// Paths named on the command line, kept until the page drains them. The host's
// one lock.
struct PendingOpenFiles {
  std::mutex mutex;
  std::vector<std::string> paths;
};

// The process's arguments, read from the kernel's copy so that the entry point
// need not hand them over.
std::vector<std::string> process_args();

// Every argument after the program name that does not start with "-" and names
// an existing regular file (links followed), in order. Arguments that are not
// valid UTF-8 are skipped with one standard-error line.
std::vector<std::string> open_paths_from_args(const std::vector<std::string>& args);
std::vector<std::string> open_paths_from_args();

void queue_open_paths(quillavent_shell::App& app, const std::vector<std::string>& paths);
std::vector<std::string> take_pending_open_files(quillavent_shell::App& app);

}  // namespace quillavent_lib
