// Build step: writes the seed libraries into the web root. A file is written
// only when its bytes change, and the stamp only when some file did, so a
// build with nothing new neither rewrites them nor repacks the asset table.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>

#include "seeds/seed_library.hpp"

namespace fs = std::filesystem;

namespace {

// The folders the generator owns under resources/; anything else it leaves alone.
constexpr const char* kOwnedFolders[] = {"resources/startup", "resources/basic", "resources/swatches",
                                         "resources/luts"};

bool same_bytes(const fs::path& path, const qv::Bytes& bytes) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) != bytes.size()) return false;
  std::ifstream in(path, std::ios::binary);
  const qv::Bytes old{std::istreambuf_iterator<char>(in), {}};
  return old == bytes;
}

// Beside the target, then renamed over it: a failed write leaves the old file.
void write_replacing(const fs::path& path, const qv::Bytes& bytes) {
  fs::create_directories(path.parent_path());
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + tmp.string());
  }
  fs::rename(tmp, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_seeds <web root> <stamp file>\n";
    return 2;
  }
  try {
    const fs::path root = argv[1];
    const fs::path stamp = argv[2];
    bool changed = !fs::exists(stamp);
    std::set<fs::path> written;
    std::string manifest;
    for (const qv::seeds::SeedFile& file : qv::seeds::build_seed_files()) {
      if (file.path.find(' ') != std::string::npos) throw std::runtime_error("a seed path holds a space: " + file.path);
      const fs::path target = root / file.path;
      written.insert(target.lexically_normal());
      manifest += file.path + " " + std::to_string(file.bytes.size()) + "\n";
      if (same_bytes(target, file.bytes)) continue;
      write_replacing(target, file.bytes);
      changed = true;
    }
    // Files a previous version generated and this one does not.
    for (const char* folder : kOwnedFolders) {
      const fs::path dir = root / folder;
      if (!fs::is_directory(dir)) continue;
      for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file() || written.count(entry.path().lexically_normal())) continue;
        fs::remove(entry.path());
        changed = true;
      }
    }
    if (changed) write_replacing(stamp, qv::Bytes(manifest.begin(), manifest.end()));
  } catch (const std::exception& e) {
    std::cerr << "gen_seeds: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
