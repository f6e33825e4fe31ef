#pragma once
// Small helpers shared by the host benchmarks.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace quillavent_bench {

template <class F>
double seconds_of(F&& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The project's web root: $QV_WEB_ROOT, else the "src" folder beside
// "src-native" in the working folder or above this executable.
std::filesystem::path web_root();

// A file read the plain way: open, one buffer of the file's size (not zeroed
// first), read to its end, close. Empty when the file cannot be opened.
struct PlainRead {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
};
PlainRead plain_read(const std::filesystem::path& file);

// A fresh temporary folder, removed with everything in it when the owner goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quillavent_bench
