#pragma once
#include <cstdint>
#include <string>
#include <variant>

#include "shell/shared_bytes.hpp"
#include "shell/types.hpp"

namespace quillavent_shell {

// The system's text for an error number, then " (os error N)".
std::string os_error_text(int error_number);

// The file opened for reading, or the errno of the failure.
std::variant<UniqueFd, int> open_for_reading(const std::string& path);

// Everything from the descriptor's position to its end, or the errno that
// stopped the read.
std::variant<Bytes, int> read_to_end(int fd);

// The whole file (open_for_reading, then read_to_end).
std::variant<Bytes, int> read_whole_file(const std::string& path);

// Replaces a file by way of a sibling temporary file renamed over it, so a
// failed write leaves the old content in place. Follows a symbolic link at the
// path, keeps an existing file's mode, and creates a new file with 0666 less the
// umask. Answers 0 or the errno of the failure.
int replace_file_contents(const std::string& path, const std::uint8_t* data, std::size_t size);

// Creates the folder and any missing parents. Answers 0, or the errno of the
// failure: EEXIST when something other than a folder holds the path.
int create_folders(const std::string& path);

}  // namespace quillavent_shell
