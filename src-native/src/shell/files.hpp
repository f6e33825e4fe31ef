#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <variant>

#include "shell/shared_bytes.hpp"
#include "shell/types.hpp"

namespace quillavent_shell {

// The system's text for an error number, then " (os error N)".
std::string os_error_text(int error_number);

// Why a file could not be read or written: the errno (0 for a refusal of our
// own) and the one text the page is given.
struct FileError {
  int error_number = 0;
  std::string text;
  // Something other than a regular file is at the path (a folder, a pipe, a
  // socket or a device).
  bool not_regular = false;
};

// A cap on a read, named in the refusal ("16 MiB allowed for a plugin file").
struct ReadLimit {
  std::size_t bytes = std::numeric_limits<std::size_t>::max();
  const char* label = "";
};

// Opens a regular file for reading without ever blocking: a FIFO, socket,
// device or folder is refused before anything is read from it (a folder with
// the system's EISDIR text). Answers the descriptor, in blocking mode. Every
// read of a named file starts here, including one whose descriptor is handed
// on for the receiver to read.
std::variant<UniqueFd, FileError> open_regular_file(const std::string& path);

// Everything from the descriptor's position to its end; a file larger than the
// limit is refused without reading it, and one that grows past it while read
// is refused too.
std::variant<Bytes, FileError> read_to_end(int fd, ReadLimit limit = {});

// The whole regular file: open_regular_file, then read_to_end.
std::variant<Bytes, FileError> read_whole_file(const std::string& path, ReadLimit limit = {});

// Replaces a file by way of a sibling temporary file renamed over it, so a
// failed write leaves the old content byte for byte. Follows a symbolic link at
// the path, keeps an existing file's mode, and creates a new file with 0666
// less the umask. Where the old file cannot be replaced that way (its folder
// refuses the temporary file, or a sticky folder keeps another user's file),
// the save fails with a text naming the file and why; it never writes in place.
// A pipe, socket, device or folder at the path (or at the end of its links) is
// refused as a read refuses it, before anything is written.
std::optional<FileError> replace_file_contents(const std::string& path, const std::uint8_t* data, std::size_t size);

// The same replacement written in parts: begin() makes the temporary file
// beside the target, write() adds to it, commit() puts it in place. Until the
// commit the old file is as it was; a replacement dropped without one (or
// whose write or commit failed) removes its temporary file.
class FileReplacement {
 public:
  static std::variant<FileReplacement, FileError> begin(const std::string& path);
  FileReplacement(FileReplacement&& o) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  ~FileReplacement();

  // The path as asked for, before links are followed.
  const std::string& requested() const { return requested_; }
  std::optional<FileError> write(const std::uint8_t* data, std::size_t size);
  std::optional<FileError> commit();

 private:
  FileReplacement() = default;
  void discard();

  std::string requested_, path_, tmp_;
  UniqueFd fd_;
  bool exists_ = false;
  unsigned mode_ = 0, uid_ = 0, gid_ = 0;
};

// The absolute path, links resolved, of what the descriptor has open; nothing
// when the system cannot tell (the file was removed meanwhile).
std::optional<std::string> opened_path(int fd);

// A read refused because of where the file turned out to be.
struct Forbidden {};

// The whole regular file, read only when what was opened, its links resolved,
// passes `allowed`: the path checked is the file read.
std::variant<Bytes, FileError, Forbidden> read_allowed_file(const std::string& path,
                                                            const std::function<bool(const std::string&)>& allowed);

// The path with its links resolved, or the path as given when it does not
// resolve (it names nothing yet).
std::string resolved_or_given(const std::string& path);

// Creates the folder and any missing parents. Answers 0, or the errno of the
// failure: EEXIST when something other than a folder holds the path.
int create_folders(const std::string& path);

}  // namespace quillavent_shell
