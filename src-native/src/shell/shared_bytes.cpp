#include "shell/shared_bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillavent_shell {
namespace {

constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

UniqueFd new_memory_file() { return UniqueFd(::memfd_create("quillavent-transfer", MFD_CLOEXEC | MFD_ALLOW_SEALING)); }

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

std::pair<std::optional<SealedBuffer>, int> SealedBuffer::create(std::size_t size) {
  UniqueFd fd = new_memory_file();
  if (!fd) return {std::nullopt, errno};
  if (::ftruncate(fd.get(), static_cast<off_t>(size)) != 0) return {std::nullopt, errno};
  std::uint8_t* data = nullptr;
  if (size > 0) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (p == MAP_FAILED) return {std::nullopt, errno};
    data = static_cast<std::uint8_t*>(p);
  }
  return {SealedBuffer(std::move(fd), data, size), 0};
}

std::pair<std::optional<SealedBuffer>, int> SealedBuffer::copy_of(ByteView bytes) {
  // Written rather than mapped: the sender never faults in pages of its own.
  UniqueFd fd = new_memory_file();
  if (!fd) return {std::nullopt, errno};
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {std::nullopt, errno};
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The receiver reads from the descriptor's position.
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) return {std::nullopt, errno};
  return {SealedBuffer(std::move(fd), nullptr, bytes.size()), 0};
}

SealedBuffer::SealedBuffer(SealedBuffer&& o) noexcept
    : fd_(std::move(o.fd_)), data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}

SealedBuffer::~SealedBuffer() { unmap(); }

void SealedBuffer::unmap() {
  if (data_) ::munmap(data_, size_);
  data_ = nullptr;
}

std::pair<UniqueFd, int> SealedBuffer::seal() {
  // Sealing against writes needs every writable shared mapping gone first.
  unmap();
  size_ = 0;
  UniqueFd fd = std::move(fd_);
  if (::fcntl(fd.get(), F_ADD_SEALS, kSeals) != 0) return {UniqueFd(), errno};
  return {std::move(fd), 0};
}

std::pair<std::optional<MappedBytes>, std::string> MappedBytes::map(UniqueFd fd) {
  const int seals = ::fcntl(fd.get(), F_GET_SEALS);
  if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) != (F_SEAL_SHRINK | F_SEAL_WRITE))
    return {std::nullopt, "the transferred bytes are not sealed"};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return {std::nullopt, std::strerror(errno)};
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) return {MappedBytes(nullptr, 0), std::string()};
  // Mapped whole at once: the reader goes through all of it, and one pass
  // costs less than a fault per page.
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.get(), 0);
  if (p == MAP_FAILED) return {std::nullopt, std::strerror(errno)};
  return {MappedBytes(static_cast<const std::uint8_t*>(p), size), std::string()};
}

MappedBytes& MappedBytes::operator=(MappedBytes&& o) noexcept {
  if (this != &o) {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = std::exchange(o.data_, nullptr);
    size_ = std::exchange(o.size_, 0);
  }
  return *this;
}

MappedBytes::~MappedBytes() {
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

}  // namespace quillavent_shell
