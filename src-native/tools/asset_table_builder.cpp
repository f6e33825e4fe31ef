#include "asset_table_builder.hpp"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "context/asset_table.hpp"

namespace quillavent_tools {
namespace fs = std::filesystem;
using quillavent_context::displace;
using quillavent_context::index_hashes;
using quillavent_context::IndexHashes;

namespace {

constexpr std::uint64_t kFirstKey = 0xE207DE9EB6020399ULL;

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& in, int quality) {
  std::size_t size = BrotliEncoderMaxCompressedSize(in.size());
  if (size == 0) size = 16;
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(quality, 22, BROTLI_MODE_GENERIC, in.size(), in.data(), &size, out.data()))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

struct Search {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::vector<std::uint32_t> slot_of;  // file number -> index
};

// The displacement search: biggest buckets first, each trying (d1, d2) pairs in
// order until all of its keys fall on free, distinct slots.
std::optional<Search> try_key(const std::vector<AssetFile>& files, std::uint64_t key) {
  const std::uint32_t n = static_cast<std::uint32_t>(files.size());
  const std::uint32_t buckets = (n + 4) / 5;
  std::vector<IndexHashes> hashes;
  hashes.reserve(n);
  std::vector<std::vector<std::uint32_t>> members(buckets);
  for (std::uint32_t i = 0; i < n; ++i) {
    hashes.push_back(index_hashes(key, files[i].key));
    members[hashes.back().g % buckets].push_back(i);
  }
  std::vector<std::uint32_t> order(buckets);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return members[a].size() > members[b].size(); });

  Search s{std::vector<std::pair<std::uint32_t, std::uint32_t>>(buckets, {0, 0}),
           std::vector<std::uint32_t>(n, 0)};
  std::vector<std::uint64_t> taken(n, 0);  // generation stamps avoid clearing per try
  std::vector<bool> used(n, false);
  std::uint64_t generation = 0;
  for (std::uint32_t b : order) {
    if (members[b].empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++generation;
        bool ok = true;
        for (std::uint32_t m : members[b]) {
          const std::uint32_t slot = displace(hashes[m].f1, hashes[m].f2, d1, d2) % n;
          if (used[slot] || taken[slot] == generation) {
            ok = false;
            break;
          }
          taken[slot] = generation;
        }
        if (!ok) continue;
        for (std::uint32_t m : members[b]) {
          const std::uint32_t slot = displace(hashes[m].f1, hashes[m].f2, d1, d2) % n;
          used[slot] = true;
          s.slot_of[m] = slot;
        }
        s.pairs[b] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return s;
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<AssetFile> collect_web_root(const fs::path& root) {
  std::vector<AssetFile> files;
  for (const auto& entry : fs::recursive_directory_iterator(root, fs::directory_options::follow_directory_symlink)) {
    if (!entry.is_regular_file()) continue;
    AssetFile f;
    f.key = "/" + fs::relative(entry.path(), root).generic_string();
    // It only tells node that the web root's .js files are ES modules.
    if (f.key == kNodePackageFile) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    f.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (!in.good() && !in.eof()) throw std::runtime_error("cannot read " + entry.path().string());
    files.push_back(std::move(f));
  }
  std::sort(files.begin(), files.end(), [](const AssetFile& a, const AssetFile& b) { return a.key < b.key; });
  return files;
}

std::string script_hash_source(const std::vector<std::uint8_t>& text) {
  std::vector<std::uint8_t> normalised;
  normalised.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    normalised.push_back(text[i]);
  }
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, normalised.data(), static_cast<gssize>(normalised.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = std::string("'sha256-") + b64 + "'";
  g_free(b64);
  return out;
}

std::vector<std::uint8_t> build_asset_blob(const std::vector<AssetFile>& files, int quality) {
  std::optional<Search> search;
  std::uint64_t key = kFirstKey;
  if (!files.empty()) {
    for (int attempt = 0; attempt < 64 && !search; ++attempt) {
      search = try_key(files, key);
      if (!search) key = key * 6364136223846793005ULL + 1442695040888963407ULL;
    }
    if (!search) throw std::runtime_error("no table key places every file");
  }
  const std::uint32_t n = static_cast<std::uint32_t>(files.size());
  const std::uint32_t buckets = search ? static_cast<std::uint32_t>(search->pairs.size()) : 0;

  std::vector<const AssetFile*> by_index(n);
  for (std::uint32_t i = 0; i < n; ++i) by_index[search->slot_of[i]] = &files[i];

  std::vector<std::string> hashes;
  for (const AssetFile* f : by_index)
    if (f->key.ends_with(".js") || f->key.ends_with(".mjs")) hashes.push_back(script_hash_source(f->bytes));

  const std::size_t header = 32 + std::size_t{buckets} * 8 + std::size_t{n} * 16 + hashes.size() * 8;
  std::vector<std::uint8_t> out(header, 0);
  std::copy_n("QVAT", 4, out.begin());
  put_u32(out, 4, quillavent_context::kAssetBlobVersion);
  put_u32(out, 8, static_cast<std::uint32_t>(key));
  put_u32(out, 12, static_cast<std::uint32_t>(key >> 32));
  put_u32(out, 16, n);
  put_u32(out, 20, buckets);
  put_u32(out, 24, static_cast<std::uint32_t>(hashes.size()));
  std::size_t at = 32;
  for (std::uint32_t b = 0; b < buckets; ++b, at += 8) {
    put_u32(out, at, search->pairs[b].first);
    put_u32(out, at + 4, search->pairs[b].second);
  }
  auto append = [&](const auto& bytes) {
    const std::size_t off = out.size();
    out.insert(out.end(), bytes.begin(), bytes.end());
    if (out.size() > 0xffffffffULL) throw std::runtime_error("asset table over 4 GiB");
    return static_cast<std::uint32_t>(off);
  };
  // Compressing is nearly all of the packing time: the files are shared out
  // among the cores, and the table is laid out in index order afterwards.
  std::vector<std::vector<std::uint8_t>> packed_files(n);
  {
    std::atomic<std::uint32_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto work = [&] {
      try {
        for (std::uint32_t i; (i = next++) < n;) packed_files[i] = compress(by_index[i]->bytes, quality);
      } catch (...) {
        std::lock_guard lock(failure_lock);
        failure = std::current_exception();
      }
    };
    std::vector<std::thread> workers(std::max(1u, std::min(std::thread::hardware_concurrency(), n)));
    for (auto& w : workers) w = std::thread(work);
    for (auto& w : workers) w.join();
    if (failure) std::rethrow_exception(failure);
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const AssetFile* f = by_index[i];
    const std::uint32_t key_off = append(f->key);
    const std::vector<std::uint8_t>& packed = packed_files[i];
    const std::uint32_t data_off = append(packed);
    put_u32(out, at, key_off);
    put_u32(out, at + 4, static_cast<std::uint32_t>(f->key.size()));
    put_u32(out, at + 8, data_off);
    put_u32(out, at + 12, static_cast<std::uint32_t>(packed.size()));
    at += 16;
  }
  for (const std::string& h : hashes) {
    const std::uint32_t off = append(h);
    put_u32(out, at, off);
    put_u32(out, at + 4, static_cast<std::uint32_t>(h.size()));
    at += 8;
  }
  return out;
}

}  // namespace quillavent_tools
