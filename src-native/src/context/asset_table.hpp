#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quillavent_context {

// The table's index: a key's bucket and its two displacement inputs, from
// SipHash-1-3 (128-bit) keyed with k0 = 0 and k1 = the table's key.
struct IndexHashes {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};
IndexHashes index_hashes(std::uint64_t table_key, std::string_view key);

constexpr std::uint32_t displace(std::uint32_t f1, std::uint32_t f2, std::uint32_t d1, std::uint32_t d2) {
  return d2 + f1 * d1 + f2;  // unsigned, wraps mod 2^32
}

// The blob the build writes (little-endian):
//   "QVAT", u32 version, u64 table key, u32 files, u32 buckets, u32 script hashes, u32 0,
//   buckets x (u32 d1, u32 d2), files x (u32 key offset, u32 key length, u32 data offset,
//   u32 data length), script hashes x (u32 offset, u32 length), then the bytes they point at.
inline constexpr std::uint32_t kAssetBlobVersion = 1;

// Decompresses one complete Brotli stream, feeding and draining 4,096 bytes at a
// time. Any decoding failure (including a truncated stream) gives nothing.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

// A read-only view of the embedded front-end files. The blob is constant data of
// the executable and outlives the view; lookups need no lock.
class AssetTable {
 public:
  struct Record {
    std::string_view key;
    std::span<const std::uint8_t> compressed;
  };

  // Validates every offset once so that later lookups cannot read outside the blob.
  static std::optional<AssetTable> from_blob(std::span<const std::uint8_t> blob);

  std::uint64_t table_key() const { return key_; }
  std::size_t size() const { return records_.size(); }
  std::size_t bucket_count() const { return pairs_.size(); }
  const Record& record(std::size_t index) const { return records_[index]; }
  const std::vector<Record>& records() const { return records_; }
  const std::vector<std::string_view>& script_hashes() const { return hashes_; }

  std::uint32_t bucket_of(std::string_view key) const;
  // The index a key would sit at, whether or not it is in the table.
  std::uint32_t index_of(std::string_view key) const;
  std::optional<std::size_t> find(std::string_view key) const;
  // A newly decompressed copy of the file, or nothing for a missing key or a
  // stream that does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;

 private:
  std::uint64_t key_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs_;
  std::vector<Record> records_;
  std::vector<std::string_view> hashes_;
};

}  // namespace quillavent_context
