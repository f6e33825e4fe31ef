#include "shell/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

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

// Writing in place, as a plain truncating write would, for the one case the
// temporary file cannot serve: a writable file in a folder we may not create in.
int write_in_place(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = write_all(fd, data, size);
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::variant<UniqueFd, int> open_for_reading(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return errno;
  return fd;
}

std::variant<Bytes, int> read_to_end(int fd) {
  Bytes out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  return out;
}

std::variant<Bytes, int> read_whole_file(const std::string& path) {
  auto opened = open_for_reading(path);
  if (auto* err = std::get_if<int>(&opened)) return *err;
  return read_to_end(std::get<UniqueFd>(opened).get());
}

int replace_file_contents(const std::string& requested, const std::uint8_t* data, std::size_t size) {
  // Write through links, as writing to the path would: the final target, even
  // one that does not exist yet, gets the bytes and the links stay links.
  std::string path = requested;
  for (int hops = 0;; ++hops) {
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) break;
    if (hops == 40) return ELOOP;
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    if (n < 0) return errno;
    const std::filesystem::path next(std::string(link, static_cast<std::size_t>(n)));
    path = next.is_absolute() ? next.string() : (std::filesystem::path(path).parent_path() / next).string();
  }
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return EISDIR;
  // A file the user made read-only stays so, though its folder would let us
  // rename over it.
  if (exists && ::access(path.c_str(), W_OK) != 0) return errno;
  const std::filesystem::path target(path);
  const std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  std::string tmp = dir + "/." + target.filename().string() + ".qv-XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (exists && (err == EACCES || err == EPERM || err == EROFS) && ::access(path.c_str(), W_OK) == 0)
      return write_in_place(path, data, size);
    return err;
  }
  int err = write_all(fd, data, size);
  if (err == 0 && ::fchmod(fd, exists ? (st.st_mode & 07777) : creation_mode()) != 0) err = errno;
  // Keep the owner where we may; failing that is not a failed save.
  if (err == 0 && exists) [[maybe_unused]] const int kept = ::fchown(fd, st.st_uid, st.st_gid);
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(tmp.c_str());
  // A sticky folder lets only a file's owner replace it, though others may write it.
  if ((err == EPERM || err == EACCES) && exists && ::access(path.c_str(), W_OK) == 0)
    return write_in_place(path, data, size);
  return err;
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
