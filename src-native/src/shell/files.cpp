#include "shell/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <utility>

namespace quillavent_shell {
namespace {

int write_all(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

FileError system_error(int err) { return FileError{err, os_error_text(err)}; }

// Only a regular file is read: opening a FIFO waits for a writer, a device
// such as /dev/zero never ends, and a folder has no bytes.
std::optional<FileError> refuse_non_regular(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return FileError{EISDIR, os_error_text(EISDIR), true};
  const char* kind = S_ISFIFO(mode)  ? "a named pipe"
                     : S_ISSOCK(mode) ? "a socket"
                     : S_ISCHR(mode)  ? "a character device"
                     : S_ISBLK(mode)  ? "a block device"
                                      : "not a file";
  return FileError{0, std::string("not a regular file (") + kind + ")", true};
}

FileError too_large(std::uint64_t size, const ReadLimit& limit) {
  return FileError{0, "file too large: " + std::to_string(size) + " bytes, more than the " + limit.label};
}

std::string folder_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path().string() : ".";
}

// The temporary file's name: hidden, beside the target, and short enough for
// the folder even when the target's own name is near the limit.
std::string temporary_name(const std::filesystem::path& target) {
  constexpr std::size_t kNameMax = 255, kAffix = 11;  // "." and ".qv-XXXXXX"
  std::string name = target.filename().string();
  if (name.size() > kNameMax - kAffix) {
    std::size_t cut = kNameMax - kAffix;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    name.resize(cut);
  }
  return folder_of(target) + "/." + name + ".qv-XXXXXX";
}

FileError kept(const std::string& path, const std::string& why, int err) {
  return FileError{err, "cannot save " + path + ": " + why + " (" + os_error_text(err) + "); the file was left as it was"};
}

}  // namespace

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::variant<UniqueFd, FileError> open_regular_file(const std::string& path) {
  // A look before opening, so that no device is even opened (opening some has
  // effects of its own), and one after, since the path may change in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return system_error(errno);
  if (auto refused = refuse_non_regular(st.st_mode)) return *refused;
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return system_error(errno);
  if (::fstat(fd.get(), &st) != 0) return system_error(errno);
  if (auto refused = refuse_non_regular(st.st_mode)) return *refused;
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return system_error(errno);
  return fd;
}

std::variant<Bytes, FileError> read_to_end(int fd, ReadLimit limit) {
  Bytes out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > limit.bytes) return too_large(size, limit);
    out.reserve(static_cast<std::size_t>(size));
  }
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
    // A file that grows while it is read is held to the same cap.
    if (out.size() > limit.bytes) return too_large(out.size(), limit);
  }
  return out;
}

std::variant<Bytes, FileError> read_whole_file(const std::string& path, ReadLimit limit) {
  auto opened = open_regular_file(path);
  if (auto* err = std::get_if<FileError>(&opened)) return *err;
  return read_to_end(std::get<UniqueFd>(opened).get(), limit);
}

std::variant<FileReplacement, FileError> FileReplacement::begin(const std::string& requested) {
  // Write through links, as writing to the path would: the final target, even
  // one that does not exist yet, gets the bytes and the links stay links.
  std::string path = requested;
  for (int hops = 0;; ++hops) {
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) break;
    if (hops == 40) return system_error(ELOOP);
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return system_error(errno);
    const std::filesystem::path next(std::string(link, static_cast<std::size_t>(n)));
    path = next.is_absolute() ? next.string() : (std::filesystem::path(path).parent_path() / next).string();
  }
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // A pipe, socket or device keeps its node: renaming a regular file over it
  // would answer success for bytes its reader never gets.
  if (exists)
    if (auto refused = refuse_non_regular(st.st_mode)) return *refused;
  // A file the user made read-only stays so, though its folder would let us
  // rename over it.
  if (exists && ::access(path.c_str(), W_OK) != 0) return system_error(errno);
  const std::filesystem::path target(path);
  std::string tmp = temporary_name(target);
  UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!fd) {
    const int err = errno;
    // Writing in place instead could leave the old file cut short on a full
    // disk; an old file is only ever replaced whole.
    if (exists && err != ENOENT && err != ENOTDIR)
      return kept(path, "its folder " + folder_of(target) + " refuses the temporary file a save writes first", err);
    return system_error(err);
  }
  FileReplacement r;
  r.requested_ = requested;
  r.path_ = std::move(path);
  r.tmp_ = std::move(tmp);
  r.fd_ = std::move(fd);
  r.exists_ = exists;
  if (exists) std::tie(r.mode_, r.uid_, r.gid_) = std::tuple(st.st_mode & 07777, st.st_uid, st.st_gid);
  return r;
}

FileReplacement::FileReplacement(FileReplacement&& o) noexcept
    : requested_(std::move(o.requested_)),
      path_(std::move(o.path_)),
      tmp_(std::exchange(o.tmp_, std::string())),
      fd_(std::move(o.fd_)),
      exists_(o.exists_),
      mode_(o.mode_),
      uid_(o.uid_),
      gid_(o.gid_) {}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  fd_ = UniqueFd();
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
}

std::optional<FileError> FileReplacement::write(const std::uint8_t* data, std::size_t size) {
  if (tmp_.empty()) return system_error(EBADF);
  if (const int err = write_all(fd_.get(), data, size)) {
    discard();
    return system_error(err);
  }
  return std::nullopt;
}

std::optional<FileError> FileReplacement::commit() {
  if (tmp_.empty()) return system_error(EBADF);
  const int fd = fd_.release();
  int err = 0;
  if (::fchmod(fd, exists_ ? mode_ : creation_mode()) != 0) err = errno;
  // Keep the owner where we may; failing that is not a failed save.
  if (err == 0 && exists_) [[maybe_unused]] const int kept_owner = ::fchown(fd, uid_, gid_);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  bool renaming = false;
  if (err == 0) {
    renaming = true;
    if (::rename(tmp_.c_str(), path_.c_str()) != 0) err = errno;
  }
  if (err == 0) {
    tmp_.clear();
    return std::nullopt;
  }
  discard();
  const std::string dir = folder_of(std::filesystem::path(path_));
  struct stat folder {};
  // A sticky folder lets only a file's owner replace it, though others may write it.
  if (renaming && exists_ && (err == EPERM || err == EACCES) && ::stat(dir.c_str(), &folder) == 0 &&
      (folder.st_mode & S_ISVTX))
    return kept(path_, "the sticky folder " + dir + " lets only the file's owner replace it", err);
  return system_error(err);
}

std::optional<FileError> replace_file_contents(const std::string& path, const std::uint8_t* data, std::size_t size) {
  auto begun = FileReplacement::begin(path);
  if (auto* err = std::get_if<FileError>(&begun)) return *err;
  auto& replacement = std::get<FileReplacement>(begun);
  if (auto err = replacement.write(data, size)) return err;
  return replacement.commit();
}

std::optional<std::string> opened_path(int fd) {
  // The descriptor's link in /proc names the file it holds, found when it was
  // opened: no second lookup by name.
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  if (n <= 0 || n == sizeof target || target[0] != '/') return std::nullopt;
  std::string path(target, static_cast<std::size_t>(n));
  struct stat by_name {}, held {};
  // A removed file's link reads "<path> (deleted)", which names nothing.
  if (::stat(path.c_str(), &by_name) != 0 || ::fstat(fd, &held) != 0 || by_name.st_dev != held.st_dev ||
      by_name.st_ino != held.st_ino)
    return std::nullopt;
  return path;
}

std::variant<Bytes, FileError, Forbidden> read_allowed_file(const std::string& path,
                                                            const std::function<bool(const std::string&)>& allowed) {
  auto opened = open_regular_file(path);
  if (auto* err = std::get_if<FileError>(&opened)) return *err;
  const int fd = std::get<UniqueFd>(opened).get();
  const auto real = opened_path(fd);
  if (!real || !allowed(*real)) return Forbidden{};
  auto read = read_to_end(fd);
  if (auto* err = std::get_if<FileError>(&read)) return *err;
  return std::move(std::get<Bytes>(read));
}

std::string resolved_or_given(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  std::free(real);
  return out;
}

int create_folders(const std::string& path) {
  std::filesystem::path partial;
  for (const auto& part : std::filesystem::path(path)) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : EEXIST;
}

}  // namespace quillavent_shell
