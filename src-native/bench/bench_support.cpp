#include "bench_support.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace quillavent_bench {
namespace fs = std::filesystem;

namespace {

bool is_project_root(const fs::path& dir) {
  return fs::is_regular_file(dir / "src" / "index.html") && fs::is_directory(dir / "src-native");
}

}  // namespace

fs::path web_root() {
  if (const char* env = std::getenv("QV_WEB_ROOT"); env && *env) return env;
  std::error_code ec;
  for (fs::path dir : {fs::current_path(ec), fs::read_symlink("/proc/self/exe", ec).parent_path()}) {
    for (; !dir.empty(); dir = dir.parent_path()) {
      if (is_project_root(dir)) return dir / "src";
      if (dir == dir.root_path()) break;
    }
  }
  throw std::runtime_error("cannot find the web root; set QV_WEB_ROOT");
}

PlainRead plain_read(const fs::path& file) {
  PlainRead r;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return r;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    const auto capacity = static_cast<std::size_t>(st.st_size);
    r.data.reset(new std::uint8_t[capacity]);
    for (ssize_t n; r.size < capacity && (n = ::read(fd, r.data.get() + r.size, capacity - r.size)) > 0;)
      r.size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return r;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "qv-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace quillavent_bench
