#include "psd/channel_image_codec.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "bytes/packbits.hpp"
#include "core/error.hpp"
#include "core/notice.hpp"
#include "pixels/alloc.hpp"

namespace qv::psd {
namespace {

constexpr const char* kContext = "psd-channel";

[[noreturn]] void fail(const std::string& what) { throw Error(std::string(kContext) + ": " + what); }

// PackBits turns at most 2 input bytes into 128 output bytes; anything claiming
// more is a lie, refused before memory is allocated for it.
constexpr std::uint64_t kMaxExpansion = 64;
// The largest side of a large-document file; an empty image claiming more would
// still cost its row table when written back.
constexpr std::uint32_t kMaxSide = 300000;

std::size_t checked_size(std::uint32_t width, std::uint32_t height, int bytes_per_sample) {
  const std::uint64_t n = std::uint64_t{width} * height * bytes_per_sample;
  if (n > std::uint64_t{1} << 40) fail("image too large");
  return static_cast<std::size_t>(n);
}

}  // namespace

Bytes read_channel(ByteReader& r, bool is_psb, int depth, std::uint32_t width,
                   std::uint32_t height, int compression) {
  if (depth != 8 && depth != 16) fail("unsupported bit depth " + std::to_string(depth));
  if (width > kMaxSide || height > kMaxSide) fail("image too large");
  if (compression == 2 || compression == 3) fail("deflate compression is not supported");
  if (compression > 3) {
    log_line("unknown compression: " + std::to_string(compression));
    compression = 0;
  }
  if (compression < 0) fail("unknown compression " + std::to_string(compression));
  const int bps = depth / 8;
  const std::size_t row_bytes = checked_size(width, 1, bps);
  const std::size_t total = checked_size(width, height, bps);

  Bytes samples;
  if (compression == 0) {
    const auto raw = r.bytes(total);
    samples = alloc_exact(total);
    std::copy(raw.begin(), raw.end(), samples.begin());
  } else {
    const std::size_t entry = is_psb ? 4 : 2;
    if (height > r.remaining() / entry) fail("row table runs past the end");
    std::vector<std::uint32_t> counts(height);
    std::uint64_t packed = 0;
    for (auto& c : counts) {
      c = is_psb ? r.u32() : r.u16();
      packed += c;
    }
    if (packed > r.remaining()) fail("PackBits rows run past the end");
    if (total > packed * kMaxExpansion) fail("PackBits rows are too short for the image");
    samples = alloc_exact(total);
    for (std::uint32_t y = 0; y < height; ++y) {
      const auto row_in = r.bytes(counts[y]);
      packbits::decode(row_in, std::span(samples).subspan(y * row_bytes, row_bytes), kContext);
    }
  }
  if (bps == 1) return samples;
  Bytes out = alloc_exact(total / 2);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = samples[2 * i];
  return out;
}

Bytes decompress_channel(bool is_psb, int depth, std::span<const std::uint8_t> bytes,
                         std::uint32_t width, std::uint32_t height, std::size_t position,
                         int compression) {
  ByteReader r(bytes, kContext, position);
  return read_channel(r, is_psb, depth, width, height, compression);
}

void write_channel(ByteWriter& w, bool is_psb, std::span<const std::uint8_t> channel,
                   std::uint32_t width, std::uint32_t height, int compression) {
  const std::size_t total = checked_size(width, height, 1);
  if (channel.size() < total) fail("channel smaller than its size");
  if (compression == 0) {
    w.bytes(channel.first(total));
    return;
  }
  if (compression != 1) fail("cannot write compression " + std::to_string(compression));
  const std::size_t table = w.pos();
  w.zeros(std::size_t{height} * (is_psb ? 4 : 2));
  std::vector<std::uint8_t> packed;
  for (std::uint32_t y = 0; y < height; ++y) {
    packed.clear();
    packbits::encode(channel.subspan(std::size_t{y} * width, width), packed);
    w.bytes(packed);
    const std::size_t end = w.pos();
    w.seek(table + std::size_t{y} * (is_psb ? 4 : 2));
    if (is_psb) {
      w.u32(static_cast<std::uint32_t>(packed.size()));
    } else {
      // A row of 32767 or more pixels could overflow the 16-bit count; PSD rows are
      // at most 30000 pixels, which pack into at most 30235 bytes.
      if (packed.size() > 0xFFFF) fail("row too long for a 16-bit count");
      w.u16(static_cast<std::uint16_t>(packed.size()));
    }
    w.seek(end);
  }
}

void write_channel_array(ByteWriter& w, const Rect& rect, std::span<const std::uint8_t> channel) {
  if (rect.width < 0 || rect.height < 0) fail("negative channel size");
  w.u32(8);
  w.psd_rect(rect);
  w.u16(8);
  w.u8(1);
  write_channel(w, false, channel, static_cast<std::uint32_t>(rect.width), static_cast<std::uint32_t>(rect.height), 1);
}

Bytes compress_channel(bool is_psb, std::span<const std::uint8_t> channel, std::uint32_t width,
                       std::uint32_t height, int compression) {
  return write_bytes([&](ByteWriter& w) { write_channel(w, is_psb, channel, width, height, compression); });
}

}  // namespace qv::psd
