#include "context/asset_table.hpp"

#include <brotli/decode.h>

#include <cstring>
#include <memory>

#include "context/siphash.hpp"

namespace quillavent_context {
namespace {

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t off) {
  return std::uint32_t{b[off]} | std::uint32_t{b[off + 1]} << 8 | std::uint32_t{b[off + 2]} << 16 |
         std::uint32_t{b[off + 3]} << 24;
}

bool fits(std::span<const std::uint8_t> b, std::uint64_t off, std::uint64_t len) {
  return off <= b.size() && len <= b.size() - off;
}

}  // namespace

IndexHashes index_hashes(std::uint64_t table_key, std::string_view key) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
  const Hash128 h = siphash13_128(0, table_key, bytes);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
          static_cast<std::uint32_t>(h.h2)};
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  constexpr std::size_t kStep = 4096;
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::uint8_t chunk[kStep];
  std::size_t consumed = 0;
  for (;;) {
    const std::size_t feed = std::min(kStep, stream.size() - consumed);
    const std::uint8_t* next_in = stream.data() + consumed;
    std::size_t avail_in = feed;
    BrotliDecoderResult r;
    do {
      std::uint8_t* next_out = chunk;
      std::size_t avail_out = kStep;
      r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
      out.insert(out.end(), chunk, chunk + (kStep - avail_out));
    } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    consumed += feed - avail_in;
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream mean this is not one complete stream.
      if (consumed != stream.size()) return std::nullopt;
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (consumed == stream.size()) return std::nullopt;  // truncated
  }
}

std::optional<AssetTable> AssetTable::from_blob(std::span<const std::uint8_t> blob) {
  if (blob.size() < 32 || std::memcmp(blob.data(), "QVAT", 4) != 0) return std::nullopt;
  if (u32_at(blob, 4) != kAssetBlobVersion) return std::nullopt;
  AssetTable t;
  t.key_ = std::uint64_t{u32_at(blob, 8)} | std::uint64_t{u32_at(blob, 12)} << 32;
  const std::uint64_t files = u32_at(blob, 16), buckets = u32_at(blob, 20), hashes = u32_at(blob, 24);
  std::uint64_t off = 32;
  if (!fits(blob, off, buckets * 8 + files * 16 + hashes * 8)) return std::nullopt;
  if (files > 0 && buckets == 0) return std::nullopt;
  for (std::uint64_t i = 0; i < buckets; ++i, off += 8)
    t.pairs_.emplace_back(u32_at(blob, off), u32_at(blob, off + 4));
  auto text = [&](std::uint32_t o, std::uint32_t n) -> std::optional<std::string_view> {
    if (!fits(blob, o, n)) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(blob.data() + o), n);
  };
  for (std::uint64_t i = 0; i < files; ++i, off += 16) {
    const auto key = text(u32_at(blob, off), u32_at(blob, off + 4));
    const std::uint32_t data_off = u32_at(blob, off + 8), data_len = u32_at(blob, off + 12);
    if (!key || !fits(blob, data_off, data_len)) return std::nullopt;
    t.records_.push_back({*key, blob.subspan(data_off, data_len)});
  }
  for (std::uint64_t i = 0; i < hashes; ++i, off += 8) {
    const auto h = text(u32_at(blob, off), u32_at(blob, off + 4));
    if (!h) return std::nullopt;
    t.hashes_.push_back(*h);
  }
  return t;
}

std::uint32_t AssetTable::bucket_of(std::string_view key) const {
  return index_hashes(key_, key).g % static_cast<std::uint32_t>(pairs_.size());
}

std::uint32_t AssetTable::index_of(std::string_view key) const {
  const IndexHashes h = index_hashes(key_, key);
  const auto& [d1, d2] = pairs_[h.g % pairs_.size()];
  return displace(h.f1, h.f2, d1, d2) % static_cast<std::uint32_t>(records_.size());
}

std::optional<std::size_t> AssetTable::find(std::string_view key) const {
  if (records_.empty() || pairs_.empty()) return std::nullopt;
  const std::uint32_t index = index_of(key);
  if (records_[index].key != key) return std::nullopt;
  return index;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const auto index = find(key);
  if (!index) return std::nullopt;
  return brotli_decompress(records_[*index].compressed);
}

}  // namespace quillavent_context
