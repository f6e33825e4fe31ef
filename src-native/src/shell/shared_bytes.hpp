#pragma once
// Bytes handed between the host and the web process by file descriptor, so a
// large answer or body crosses as one descriptor instead of as a copy in small
// pieces. No GTK here: the web-process extension builds this file too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace quillavent_shell {

using ByteView = std::span<const std::uint8_t>;

// An open file descriptor, closed with its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A buffer in an anonymous memory file of a fixed size, written in place and
// then sealed: once sealed nobody can change or resize it, so the receiver may
// map it without fear of the bytes moving under it. Nothing of it is on disk.
class SealedBuffer {
 public:
  // A buffer of `size` bytes to write through data(), or the errno that prevented it.
  static std::pair<std::optional<SealedBuffer>, int> create(std::size_t size);
  // A buffer already holding a copy of the bytes (data() is null: there is
  // nothing left to write), or the errno that prevented it.
  static std::pair<std::optional<SealedBuffer>, int> copy_of(ByteView bytes);
  SealedBuffer(SealedBuffer&& o) noexcept;
  SealedBuffer& operator=(SealedBuffer&&) = delete;
  ~SealedBuffer();

  std::uint8_t* data() { return data_; }
  std::size_t size() const { return size_; }
  // Unmaps the writer's view and seals the file; answers its descriptor, or
  // the errno of a failure. The buffer is empty afterwards.
  std::pair<UniqueFd, int> seal();

 private:
  SealedBuffer(UniqueFd fd, std::uint8_t* data, std::size_t size) : fd_(std::move(fd)), data_(data), size_(size) {}
  void unmap();
  UniqueFd fd_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// A read-only view of a sealed memory file received from the other side. A
// descriptor that is not a sealed memory file is refused, because a file the
// sender could still shrink would fault the reader.
class MappedBytes {
 public:
  // Answers the view, or an error text.
  static std::pair<std::optional<MappedBytes>, std::string> map(UniqueFd fd);
  MappedBytes(MappedBytes&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  MappedBytes& operator=(MappedBytes&& o) noexcept;
  ~MappedBytes();
  ByteView view() const { return {data_ ? data_ : reinterpret_cast<const std::uint8_t*>(""), size_}; }

 private:
  MappedBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace quillavent_shell
