#include "codecs/jpeg_decoder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/error.hpp"

namespace qv::codecs {
namespace {

// Only whole 128-bit vectors: narrower ones are taken apart lane by lane in
// WebAssembly, which costs more than the arithmetic they carry.
using f32x4 = float __attribute__((vector_size(16)));
using i32x4 = std::int32_t __attribute__((vector_size(16)));
using u32x4 = std::uint32_t __attribute__((vector_size(16)));
using u8x16 = std::uint8_t __attribute__((vector_size(16)));

// Bytes k to k + 3 of v, each widened to a 32-bit lane.
template <int k>
inline i32x4 widen_bytes(u8x16 v) {
  const u8x16 z{};
  return reinterpret_cast<i32x4>(
      __builtin_shufflevector(v, z, k, 16, 16, 16, k + 1, 16, 16, 16, k + 2, 16, 16, 16, k + 3, 16, 16, 16));
}

// The 16-bit values k to k + 3 of v, sign-extended to 32-bit lanes: each is
// put in the top half of its lane and shifted down.
template <int k>
inline i32x4 widen_shorts(u8x16 v) {
  const u8x16 z{};
  const u8x16 top = __builtin_shufflevector(v, z, 16, 16, 2 * k, 2 * k + 1, 16, 16, 2 * k + 2, 2 * k + 3, 16, 16,
                                            2 * k + 4, 2 * k + 5, 16, 16, 2 * k + 6, 2 * k + 7);
  return reinterpret_cast<i32x4>(top) >> 16;
}

// The low bytes of the lanes of a then b (values 0 to 255), as 8 bytes at out.
inline void store_low_bytes(std::uint8_t* out, i32x4 a, i32x4 b) {
  const u8x16 packed = __builtin_shufflevector(reinterpret_cast<u8x16>(a), reinterpret_cast<u8x16>(b), 0, 4, 8, 12,
                                               16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28);
  std::memcpy(out, &packed, 8);
}

[[noreturn]] void fail(const char* what) { throw Error(std::string("JPEG: ") + what); }

constexpr const char* kDamaged = "the image data is damaged";
constexpr const char* kNoBands = "the file cannot be decoded in bands";
constexpr const char* kUndefinedTable = "a scan uses a table the file does not define";

// Natural (row-major) index of the k-th coefficient in zigzag order; entries
// past 63 catch the runs of a damaged block, which then write coefficient 63.
constexpr std::array<std::uint8_t, 80> kNatural = [] {
  std::array<std::uint8_t, 80> z{};
  int i = 0;
  for (int s = 0; s < 15; ++s) {
    const int lo = std::max(0, s - 7), hi = std::min(s, 7);
    if (s % 2 == 0)
      for (int r = hi; r >= lo; --r) z[i++] = std::uint8_t(r * 8 + s - r);
    else
      for (int r = lo; r <= hi; ++r) z[i++] = std::uint8_t(r * 8 + s - r);
  }
  for (; i < 80; ++i) z[i] = 63;
  return z;
}();

// Reads entropy-coded bits, most significant first, dropping the zero byte
// stuffed after each 0xFF. At a marker (or the end of the data) it stops and
// supplies zero bits from then on, so `count` never falls below what a caller
// asked `ensure` for.
struct BitReader {
  std::span<const std::uint8_t> data;
  std::size_t pos = 0;
  std::uint64_t bits = 0;  // left-aligned
  int count = 0;
  bool at_marker = false;

  void fill() {
    while (count <= 56) {
      std::uint64_t b = 0;
      if (!at_marker) {
        if (pos < data.size() && data[pos] != 0xFF) {
          b = data[pos++];
        } else if (pos + 1 < data.size() && data[pos + 1] == 0x00) {
          b = 0xFF;
          pos += 2;
        } else {
          at_marker = true;  // pos stays on the marker's 0xFF
        }
      }
      bits |= b << (56 - count);
      count += 8;
    }
  }
  void ensure(int n) {
    if (count < n) fill();
  }
  // n from 1 to 16, after ensure(n).
  std::uint32_t peek(int n) const { return std::uint32_t(bits >> (64 - n)); }
  void skip(int n) {
    bits <<= n;
    count -= n;
  }
  std::uint32_t take(int n) {
    ensure(n);
    const std::uint32_t v = peek(n);
    skip(n);
    return v;
  }
  bool bit() { return take(1) != 0; }
  // The signed value of an n-bit magnitude category.
  int receive_extend(int n) {
    if (n == 0) return 0;
    const int v = int(take(n));
    return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
  }
  // Drops what is buffered and moves past a restart marker; without one
  // there, skips to the next marker and takes it when it is a restart.
  void restart() {
    bits = 0;
    count = 0;
    if (!at_marker) {
      while (pos + 1 < data.size() && !(data[pos] == 0xFF && data[pos + 1] != 0x00)) ++pos;
    }
    while (pos + 1 < data.size() && data[pos] == 0xFF && data[pos + 1] == 0xFF) ++pos;  // fill bytes
    at_marker = false;
    if (pos + 1 < data.size() && data[pos] == 0xFF && data[pos + 1] >= 0xD0 && data[pos + 1] <= 0xD7) pos += 2;
    else at_marker = true;
  }
};

constexpr int kLookupBits = 9;

struct Huffman {
  bool defined = false;
  std::uint8_t values[256] = {};
  // By the next kLookupBits bits: length << 8 | symbol; 0 for longer codes.
  std::uint16_t lookup[1 << kLookupBits] = {};
  // AC tables: a code and its value bits together within kLookupBits, as
  // value << 8 | run << 4 | total length; 0 where that does not fit.
  std::int32_t fast_ac[1 << kLookupBits] = {};
  std::int32_t max_code[18] = {};
  std::int32_t offset[17] = {};

  void build(const std::uint8_t counts[16], std::span<const std::uint8_t> symbols, bool ac) {
    std::memset(lookup, 0, sizeof lookup);
    std::memset(fast_ac, 0, sizeof fast_ac);
    std::copy(symbols.begin(), symbols.end(), values);
    std::int32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
      offset[len] = k - code;
      for (int i = 0; i < counts[len - 1]; ++i, ++k, ++code) {
        if (code >= (1 << len)) fail("bad Huffman table");
        if (len > kLookupBits) continue;
        const int spread = 1 << (kLookupBits - len);
        for (int j = 0; j < spread; ++j) {
          const int at = (code << (kLookupBits - len)) | j;
          lookup[at] = std::uint16_t(len << 8 | values[k]);
          const int run = values[k] >> 4, size = values[k] & 15;
          if (!ac || size == 0 || len + size > kLookupBits) continue;
          int v = (at >> (kLookupBits - len - size)) & ((1 << size) - 1);
          if (v < (1 << (size - 1))) v -= (1 << size) - 1;
          fast_ac[at] = v * 256 + (run << 4) + len + size;
        }
      }
      max_code[len] = counts[len - 1] ? code - 1 : -1;
      code <<= 1;
    }
    max_code[17] = 0x7FFFFFFF;
    defined = true;
  }

  int decode(BitReader& br) const {
    br.ensure(16);
    const std::uint32_t peek = br.peek(16);
    if (const std::uint16_t e = lookup[peek >> (16 - kLookupBits)]) {
      br.skip(e >> 8);
      return e & 0xFF;
    }
    for (int len = kLookupBits + 1; len <= 16; ++len) {
      const std::int32_t code = std::int32_t(peek >> (16 - len));
      if (code <= max_code[len]) {
        br.skip(len);
        return values[(code + offset[len]) & 0xFF];
      }
    }
    fail(kDamaged);
  }
};

struct Component {
  int id = 0;
  int h = 1, v = 1;
  int quant = 0;
  int width = 0, height = 0;         // samples
  int blocks_w = 0, blocks_h = 0;    // in the padded plane
  int stride = 0;
  int plane_top = 0;                 // the sample row the plane starts at
  PixelBuffer plane;
  std::vector<std::int16_t> coefs;   // progressive frames: every block's
  bool scanned = false;
  int dc_pred = 0;
  int dc_table = 0, ac_table = 0;
};

// Output pixel = sum over the AAN factors; the 1/8 of the two passes and the
// factors' scale are folded into the dequantised inputs.
alignas(16) const std::array<float, 64> kAanScale = [] {
  std::array<float, 64> s{};
  double f[8];
  for (int k = 0; k < 8; ++k) f[k] = k == 0 ? 1.0 : std::cos(k * std::numbers::pi / 16) * std::sqrt(2.0);
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) s[u * 8 + v] = float(f[u] * f[v] / 8);
  return s;
}();

inline void idct_1d(f32x4* x) {
  const f32x4 t10 = x[0] + x[4], t11 = x[0] - x[4];
  const f32x4 t13 = x[2] + x[6];
  const f32x4 t12 = (x[2] - x[6]) * 1.414213562f - t13;
  const f32x4 e0 = t10 + t13, e3 = t10 - t13, e1 = t11 + t12, e2 = t11 - t12;
  const f32x4 z13 = x[5] + x[3], z10 = x[5] - x[3], z11 = x[1] + x[7], z12 = x[1] - x[7];
  const f32x4 o7 = z11 + z13;
  const f32x4 o11 = (z11 - z13) * 1.414213562f;
  const f32x4 z5 = (z10 + z12) * 1.847759065f;
  const f32x4 o10 = z5 - z12 * 1.082392200f;
  const f32x4 o12 = z5 - z10 * 2.613125930f;
  const f32x4 o6 = o12 - o7;
  const f32x4 o5 = o11 - o6;
  const f32x4 o4 = o10 - o5;
  x[0] = e0 + o7, x[7] = e0 - o7;
  x[1] = e1 + o6, x[6] = e1 - o6;
  x[2] = e2 + o5, x[5] = e2 - o5;
  x[3] = e3 + o4, x[4] = e3 - o4;
}

inline void transpose4(f32x4& a, f32x4& b, f32x4& c, f32x4& d) {
  const f32x4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const f32x4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5), t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5), b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5), d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// lo[r] holds columns 0-3 of row r, hi[r] columns 4-7.
inline void transpose8(f32x4* lo, f32x4* hi) {
  transpose4(lo[0], lo[1], lo[2], lo[3]);
  transpose4(hi[0], hi[1], hi[2], hi[3]);
  transpose4(lo[4], lo[5], lo[6], lo[7]);
  transpose4(hi[4], hi[5], hi[6], hi[7]);
  for (int r = 0; r < 4; ++r) std::swap(hi[r], lo[r + 4]);
}

// Dequantised coefficients (natural order) to 8 × 8 samples; `ac` false when
// all but the first are zero. The coefficients are left all zero, ready for
// the next block (zeroing them apart costs a call in WebAssembly).
void idct_block(std::int16_t* coef, std::uint8_t* out, std::ptrdiff_t stride, bool ac) {
  if (!ac) {
    const float v = std::clamp(coef[0] * kAanScale[0] + 128.5f, 0.0f, 255.0f);
    coef[0] = 0;
    const u8x16 dc = u8x16{} + std::uint8_t(v);
    for (int r = 0; r < 8; ++r) std::memcpy(out + r * stride, &dc, 8);
    return;
  }
  f32x4 lo[8], hi[8];
  const u8x16 cleared{};
  for (int r = 0; r < 8; ++r) {
    const f32x4* s = reinterpret_cast<const f32x4*>(kAanScale.data() + r * 8);
    u8x16 row;
    std::memcpy(&row, coef + r * 8, sizeof row);
    std::memcpy(coef + r * 8, &cleared, sizeof cleared);
    lo[r] = __builtin_convertvector(widen_shorts<0>(row), f32x4) * s[0];
    hi[r] = __builtin_convertvector(widen_shorts<4>(row), f32x4) * s[1];
  }
  idct_1d(lo);
  idct_1d(hi);
  transpose8(lo, hi);
  idct_1d(lo);
  idct_1d(hi);
  transpose8(lo, hi);
  const f32x4 bias = f32x4{} + 128.5f, zero = f32x4{}, top = f32x4{} + 255.0f;
  for (int r = 0; r < 8; ++r) {
    f32x4 a = lo[r] + bias, b = hi[r] + bias;
    a = a < zero ? zero : a;
    a = a > top ? top : a;
    b = b < zero ? zero : b;
    b = b > top ? top : b;
    store_low_bytes(out + r * stride, __builtin_convertvector(a, i32x4), __builtin_convertvector(b, i32x4));
  }
}

std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }

std::int16_t wrap16(long v) { return std::int16_t(static_cast<std::uint16_t>(static_cast<unsigned long>(v))); }

class Decoder {
 public:
  Decoder(std::span<const std::uint8_t> bytes, JpegBand band) : data_(bytes), band_(band) {}

  RasterImage run() {
    if (data_.size() < 3 || data_[0] != 0xFF || data_[1] != 0xD8) fail("not a JPEG file");
    std::size_t pos = 2;
    const std::size_t n = data_.size();
    while (pos < n) {
      if (data_[pos] != 0xFF) {  // stray bytes between segments are skipped
        ++pos;
        continue;
      }
      while (pos < n && data_[pos] == 0xFF) ++pos;
      if (pos >= n) break;
      const std::uint8_t marker = data_[pos++];
      if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
      if (marker == 0xD9) break;
      if (pos + 2 > n) break;
      const std::size_t length = be16(data_, pos);
      if (length < 2 || length > n - pos) fail("a segment is cut short");
      const auto segment = data_.subspan(pos + 2, length - 2);
      pos += length;
      switch (marker) {
        case 0xC0: case 0xC1: case 0xC2: read_frame(marker, segment); break;
        case 0xC3: case 0xC5: case 0xC6: case 0xC7: case 0xC9: case 0xCA: case 0xCB:
        case 0xCD: case 0xCE: case 0xCF: fail("the coding is not supported");
        case 0xC4: read_huffman(segment); break;
        case 0xDB: read_quant(segment); break;
        case 0xDD:
          if (segment.size() < 2) fail("a segment is cut short");
          restart_interval_ = be16(segment, 0);
          break;
        case 0xEE:
          if (segment.size() >= 12 && std::memcmp(segment.data(), "Adobe", 5) == 0) adobe_transform_ = segment[11];
          break;
        case 0xDA: pos = read_scan(segment, pos); break;
        default: break;
      }
    }
    if (components_.empty()) fail("the header is damaged or the coding is not supported");
    if (!scans_) fail("the image data is missing");
    if (progressive_) finish_progressive();
    return to_rgba();
  }

  JpegBandRows rows() const { return {std::uint32_t(out_top_), std::uint32_t(height_)}; }

 private:
  std::span<const std::uint8_t> data_;
  std::vector<Component> components_;
  Huffman dc_[4], ac_[4];
  std::uint16_t quant_[4][64] = {};  // natural order
  bool quant_defined_[4] = {};
  bool progressive_ = false;
  int width_ = 0, height_ = 0, hmax_ = 1, vmax_ = 1, mcus_x_ = 0, mcus_y_ = 0;
  int restart_interval_ = 0;
  int adobe_transform_ = -1;
  int scans_ = 0;
  int eobrun_ = 0;
  JpegBand band_;
  alignas(16) std::int16_t block_[64] = {};  // a baseline block's coefficients
  // MCU rows: those the band's pixels come from, and those decoded for them
  // (one more each side, which the chroma filter reads across); the rest of
  // a scan is only read through. The whole image when not in bands.
  int first_mcu_row_ = 0, end_mcu_row_ = 0, lo_mcu_row_ = 0, hi_mcu_row_ = 0;
  int out_top_ = 0, out_end_ = 0;  // pixel rows

  void read_huffman(std::span<const std::uint8_t> s) {
    std::size_t at = 0;
    while (at < s.size()) {
      if (s.size() - at < 17) fail("bad Huffman table");
      const int table_class = s[at] >> 4, slot = s[at] & 15;
      if (table_class > 1 || slot > 3) fail("bad Huffman table");
      const std::uint8_t* counts = s.data() + at + 1;
      int total = 0;
      for (int i = 0; i < 16; ++i) total += counts[i];
      if (total > 256 || s.size() - at - 17 < std::size_t(total)) fail("bad Huffman table");
      (table_class ? ac_ : dc_)[slot].build(counts, s.subspan(at + 17, total), table_class == 1);
      at += 17 + total;
    }
  }

  void read_quant(std::span<const std::uint8_t> s) {
    std::size_t at = 0;
    while (at < s.size()) {
      const int precision = s[at] >> 4, slot = s[at] & 15;
      if (precision > 1 || slot > 3) fail("bad quantisation table");
      const std::size_t size = precision ? 128 : 64;
      if (s.size() - at - 1 < size) fail("bad quantisation table");
      for (int k = 0; k < 64; ++k)
        quant_[slot][kNatural[k]] = precision ? be16(s, at + 1 + k * 2) : s[at + 1 + k];
      quant_defined_[slot] = true;
      at += 1 + size;
    }
  }

  void read_frame(std::uint8_t marker, std::span<const std::uint8_t> s) {
    if (!components_.empty()) fail("the file has more than one frame");
    if (s.size() < 6) fail("the header is damaged or the coding is not supported");
    if (s[0] != 8) fail("only 8-bit samples are supported");
    height_ = be16(s, 1);
    width_ = be16(s, 3);
    const int count = s[5];
    if (height_ == 0 || width_ == 0 || !(count == 1 || count == 3 || count == 4) ||
        s.size() < 6 + std::size_t(count) * 3)
      fail("the header is damaged or the coding is not supported");
    check_image_size("JPEG", std::uint32_t(width_), std::uint32_t(height_));
    // A coded 8 × 8 block takes at least a bit or two, so a file can hold at
    // most a few hundred pixels a byte; more means the data is missing, and
    // nothing is allocated for it.
    if (std::uint64_t(width_) * std::uint64_t(height_) > std::uint64_t(data_.size()) * 1024)
      fail("the image data is incomplete");
    progressive_ = marker == 0xC2;
    components_.resize(count);
    for (int i = 0; i < count; ++i) {
      Component& c = components_[i];
      c.id = s[6 + i * 3];
      c.h = s[7 + i * 3] >> 4;
      c.v = s[7 + i * 3] & 15;
      c.quant = s[8 + i * 3];
      if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quant > 3) fail("the header is damaged or the coding is not supported");
      hmax_ = std::max(hmax_, c.h);
      vmax_ = std::max(vmax_, c.v);
    }
    mcus_x_ = (width_ + 8 * hmax_ - 1) / (8 * hmax_);
    mcus_y_ = (height_ + 8 * vmax_ - 1) / (8 * vmax_);
    if (band_.index >= band_.count ||
        (band_.count > 1 && (progressive_ || count == 1 || band_.count > std::uint32_t(mcus_y_))))
      fail(kNoBands);
    first_mcu_row_ = band_start(band_.index);
    end_mcu_row_ = band_start(band_.index + 1);
    lo_mcu_row_ = std::max(0, first_mcu_row_ - 1);
    hi_mcu_row_ = std::min(mcus_y_, end_mcu_row_ + 1);
    out_top_ = first_mcu_row_ * 8 * vmax_;
    out_end_ = std::min(height_, end_mcu_row_ * 8 * vmax_);
    for (Component& c : components_) {
      if (hmax_ % c.h || vmax_ % c.v) fail("the sampling factors are not supported");
      c.width = (width_ * c.h + hmax_ - 1) / hmax_;
      c.height = (height_ * c.v + vmax_ - 1) / vmax_;
      c.blocks_w = mcus_x_ * c.h;
      c.blocks_h = mcus_y_ * c.v;
      c.stride = c.blocks_w * 8;
      c.plane_top = lo_mcu_row_ * c.v * 8;
      const std::size_t samples = std::size_t(c.stride) * (hi_mcu_row_ - lo_mcu_row_) * c.v * 8;
      c.plane = PixelBuffer::allocate(samples);
      if (progressive_) c.coefs.assign(samples, 0);
    }
  }

  // The first MCU row of band k. A band first reads through the rows before
  // it, at about a sixth of the cost of decoding them, so later bands are
  // shorter, for all to end together: row k of n bands falls at
  // rows · (1 − a^k) / (1 − a^n), a = 5/6; each band has a row at least.
  int band_start(std::uint32_t k) const {
    const std::uint32_t n = band_.count;
    if (k == 0 || n <= 1) return k == 0 ? 0 : mcus_y_;
    if (k >= n) return mcus_y_;
    constexpr double a = 5.0 / 6.0;
    const int row = int(std::lround(mcus_y_ * (1 - std::pow(a, k)) / (1 - std::pow(a, n))));
    return std::clamp(row, int(k), mcus_y_ - int(n - k));
  }

  // Decodes the scan whose header is `s` and whose data starts at `pos`;
  // answers where its data ends (at the next marker).
  std::size_t read_scan(std::span<const std::uint8_t> s, std::size_t pos) {
    if (components_.empty()) fail("a scan comes before the frame");
    if (s.empty()) fail(kDamaged);
    const int count = s[0];
    if (count < 1 || count > 4 || s.size() != 4 + std::size_t(count) * 2) fail(kDamaged);
    Component* in_scan[4];
    for (int i = 0; i < count; ++i) {
      auto it = std::find_if(components_.begin(), components_.end(), [&](const Component& c) { return c.id == s[1 + i * 2]; });
      if (it == components_.end()) fail(kDamaged);
      it->dc_table = s[2 + i * 2] >> 4;
      it->ac_table = s[2 + i * 2] & 15;
      if (it->dc_table > 3 || it->ac_table > 3) fail(kDamaged);
      in_scan[i] = &*it;
    }
    const int ss = s[1 + count * 2], se = s[2 + count * 2];
    const int ah = s[3 + count * 2] >> 4, al = s[3 + count * 2] & 15;
    if (progressive_) {
      if (ss > se || se > 63 || (ss == 0 && se != 0) || (ss > 0 && count != 1) || ah > 13 || al > 13) fail(kDamaged);
    }
    if (band_.count > 1 && count != int(components_.size())) fail(kNoBands);
    const bool uses_dc = !progressive_ || (ss == 0 && ah == 0);
    const bool uses_ac = !progressive_ || ss > 0;
    for (int i = 0; i < count; ++i) {
      const Component& c = *in_scan[i];
      if ((uses_dc && !dc_[c.dc_table].defined) || (uses_ac && !ac_[c.ac_table].defined) ||
          (!progressive_ && !quant_defined_[c.quant]))
        fail(kUndefinedTable);
    }
    ++scans_;
    BitReader br{data_, pos};
    for (int i = 0; i < count; ++i) {
      in_scan[i]->dc_pred = 0;
      in_scan[i]->scanned = true;
    }
    eobrun_ = 0;
    const auto block = [&](Component& c, int bx, int by) {
      if (!progressive_) return baseline_block<true>(br, c, bx, by);
      std::int16_t* coef = c.coefs.data() + (std::size_t(by) * c.blocks_w + bx) * 64;
      if (ss == 0) return ah == 0 ? dc_first(br, c, coef, al) : dc_refine(br, coef, al);
      return ah == 0 ? ac_first(br, c, coef, ss, se, al) : ac_refine(br, c, coef, ss, se, al);
    };
    int until_restart = restart_interval_;
    const auto next_mcu = [&] {
      if (restart_interval_ == 0 || --until_restart > 0) return;
      until_restart = restart_interval_;
      br.restart();
      eobrun_ = 0;
      for (int i = 0; i < count; ++i) in_scan[i]->dc_pred = 0;
    };
    if (count == 1) {
      Component& c = *in_scan[0];
      const int bw = (c.width + 7) / 8, bh = (c.height + 7) / 8;
      for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
          block(c, bx, by);
          next_mcu();
        }
    } else {
      // A band reads through the rows before its own (their values set the
      // predictions it starts from) and stops after them.
      const int rows = progressive_ ? mcus_y_ : hi_mcu_row_;
      for (int my = 0; my < rows; ++my) {
        const bool decoded = progressive_ || my >= lo_mcu_row_;
        for (int mx = 0; mx < mcus_x_; ++mx) {
          for (int i = 0; i < count; ++i) {
            Component& c = *in_scan[i];
            for (int y = 0; y < c.v; ++y)
              for (int x = 0; x < c.h; ++x) {
                if (decoded) block(c, mx * c.h + x, my * c.v + y);
                else baseline_block<false>(br, c, 0, 0);
              }
          }
          next_mcu();
        }
      }
    }
    return br.pos;
  }

  // One block of a sequential scan, into the plane; without `keep`, the same
  // bits read through, keeping only the DC prediction (rows before a band's).
  template <bool keep>
  void baseline_block(BitReader& br, Component& c, int bx, int by) {
    std::int16_t* coef = block_;  // all zero: the transform leaves it so
    const std::uint16_t* q = quant_[c.quant];
    const int t = dc_[c.dc_table].decode(br);
    if (t > 15) fail(kDamaged);
    c.dc_pred = wrap16(long(c.dc_pred) + br.receive_extend(t));
    if (keep) coef[0] = wrap16(long(c.dc_pred) * q[0]);
    const Huffman& ac = ac_[c.ac_table];
    bool any_ac = false;
    for (int k = 1; k < 64;) {
      br.ensure(16);
      if (const std::int32_t f = ac.fast_ac[br.peek(kLookupBits)]) {
        k += (f >> 4) & 15;
        br.skip(f & 15);
        const int z = kNatural[k++];
        if (keep) coef[z] = wrap16(long(f >> 8) * q[z]);
        any_ac = true;
        continue;
      }
      const int rs = ac.decode(br);
      const int r = rs >> 4, size = rs & 15;
      if (size == 0) {
        if (r != 15) break;
        k += 16;
        continue;
      }
      k += r;
      const int z = kNatural[std::min(k, 79)];
      ++k;
      const int v = br.receive_extend(size);
      if (keep) coef[z] = wrap16(long(v) * q[z]);
      any_ac = true;
    }
    if (keep) idct_block(coef, c.plane.data() + std::size_t(by * 8 - c.plane_top) * c.stride + bx * 8, c.stride, any_ac);
  }

  void dc_first(BitReader& br, Component& c, std::int16_t* coef, int al) {
    const int t = dc_[c.dc_table].decode(br);
    if (t > 15) fail(kDamaged);
    c.dc_pred = wrap16(long(c.dc_pred) + br.receive_extend(t));
    coef[0] = wrap16(long(c.dc_pred) * (1L << al));
  }

  static void dc_refine(BitReader& br, std::int16_t* coef, int al) {
    if (br.bit()) coef[0] = std::int16_t(coef[0] | (1 << al));
  }

  void ac_first(BitReader& br, Component& c, std::int16_t* coef, int ss, int se, int al) {
    if (eobrun_ > 0) {
      --eobrun_;
      return;
    }
    const Huffman& ac = ac_[c.ac_table];
    for (int k = ss; k <= se; ++k) {
      const int rs = ac.decode(br);
      const int r = rs >> 4, size = rs & 15;
      if (size == 0) {
        if (r < 15) {
          eobrun_ = (1 << r) - 1;
          if (r) eobrun_ += int(br.take(r));
          break;
        }
        k += 15;
        continue;
      }
      k += r;
      coef[kNatural[std::min(k, 79)]] = wrap16(long(br.receive_extend(size)) * (1L << al));
    }
  }

  void ac_refine(BitReader& br, Component& c, std::int16_t* coef, int ss, int se, int al) {
    const int p1 = 1 << al, m1 = -p1;
    const auto refine = [&](std::int16_t& v) {
      if (br.bit() && (v & p1) == 0) v = std::int16_t(v + (v >= 0 ? p1 : m1));
    };
    int k = ss;
    if (eobrun_ == 0) {
      const Huffman& ac = ac_[c.ac_table];
      for (; k <= se; ++k) {
        const int rs = ac.decode(br);
        int r = rs >> 4;
        const int size = rs & 15;
        int value = 0;
        if (size) {
          value = br.bit() ? p1 : m1;
        } else if (r != 15) {
          eobrun_ = 1 << r;
          if (r) eobrun_ += int(br.take(r));
          break;
        }
        for (; k <= se; ++k) {
          std::int16_t& v = coef[kNatural[k]];
          if (v != 0) {
            refine(v);
          } else {
            if (r == 0) {
              if (value) v = std::int16_t(value);
              break;
            }
            --r;
          }
        }
      }
    }
    if (eobrun_ > 0) {
      for (; k <= se; ++k) {
        std::int16_t& v = coef[kNatural[k]];
        if (v != 0) refine(v);
      }
      --eobrun_;
    }
  }

  void finish_progressive() {
    for (Component& c : components_) {
      if (!c.scanned) continue;
      if (!quant_defined_[c.quant]) fail(kUndefinedTable);
      const std::uint16_t* q = quant_[c.quant];
      alignas(16) std::int16_t block[64];
      for (int by = 0; by < c.blocks_h; ++by)
        for (int bx = 0; bx < c.blocks_w; ++bx) {
          const std::int16_t* coef = c.coefs.data() + (std::size_t(by) * c.blocks_w + bx) * 64;
          bool ac = false;
          for (int i = 0; i < 64; ++i) {
            block[i] = wrap16(long(coef[i]) * q[i]);
            ac |= i > 0 && block[i] != 0;
          }
          idct_block(block, c.plane.data() + std::size_t(by) * 8 * c.stride + bx * 8, c.stride, ac);
        }
      std::vector<std::int16_t>().swap(c.coefs);
    }
  }

  // Row y of component c at full resolution, into `out` (or the plane's own
  // row); `sums` has room for the component's width and one more each side.
  const std::uint8_t* upsampled_row(const Component& c, int y, std::uint8_t* out, std::int32_t* sums) const {
    const int rh = hmax_ / c.h, rv = vmax_ / c.v;
    // Sample row r of the component, r as in the whole image.
    const auto plane_row = [&c](int r) { return c.plane.data() + std::size_t(r - c.plane_top) * c.stride; };
    if (rh == 1 && rv == 1) return plane_row(y);
    const int w = c.width;
    if (rh == 2 && rv <= 2) {
      // The triangle filter: each output sample weighs its nearer input 3:1,
      // across the two nearest rows first when the rows are halved too. The
      // edge samples repeat, so the first and last outputs are the inputs.
      const int cy = y / rv;
      const std::uint8_t* near = plane_row(cy);
      std::int32_t* s = sums + 1;
      int scale_bits = 2;
      if (rv == 1) {
        for (int i = 0; i < w; ++i) s[i] = near[i];
      } else {
        const int fy = std::clamp(y % 2 ? cy + 1 : cy - 1, 0, c.height - 1);
        const std::uint8_t* far = plane_row(fy);
        for (int i = 0; i < w; ++i) s[i] = near[i] * 3 + far[i];
        scale_bits = 4;
      }
      s[-1] = s[0];
      s[w] = s[w - 1];
      // Rounding alternates so that neither direction gains on average.
      const int even = rv == 1 ? 1 : 8, odd = rv == 1 ? 2 : 7;
      const i32x4 even_bias = i32x4{} + even, odd_bias = i32x4{} + odd;
      int i = 0;
      for (; i + 4 <= w; i += 4) {
        i32x4 here, before, after;
        std::memcpy(&here, s + i, 16);
        std::memcpy(&before, s + i - 1, 16);
        std::memcpy(&after, s + i + 1, 16);
        here *= 3;
        const i32x4 e = (here + before + even_bias) >> scale_bits;
        const i32x4 o = (here + after + odd_bias) >> scale_bits;
        // e0 o0 e1 o1 ...: the low byte of each lane, interleaved.
        const u8x16 pairs = __builtin_shufflevector(reinterpret_cast<u8x16>(e), reinterpret_cast<u8x16>(o), 0, 16, 4,
                                                    20, 8, 24, 12, 28, 0, 16, 4, 20, 8, 24, 12, 28);
        std::memcpy(out + 2 * i, &pairs, 8);
      }
      for (; i < w; ++i) {
        out[2 * i] = std::uint8_t((s[i] * 3 + s[i - 1] + even) >> scale_bits);
        out[2 * i + 1] = std::uint8_t((s[i] * 3 + s[i + 1] + odd) >> scale_bits);
      }
      return out;
    }
    const int cy = y / rv;
    const std::uint8_t* row = plane_row(cy);
    if (rh == 1 && rv == 2) {
      const std::uint8_t* far = plane_row(std::clamp(y % 2 ? cy + 1 : cy - 1, 0, c.height - 1));
      const int bias = 1 + y % 2;
      for (int x = 0; x < w; ++x) out[x] = std::uint8_t((row[x] * 3 + far[x] + bias) >> 2);
      return out;
    }
    for (int x = 0; x < width_; ++x) out[x] = row[x / rh];
    return out;
  }

  RasterImage to_rgba() {
    for (Component& c : components_)
      if (!c.scanned) std::memset(c.plane.data(), 128, c.plane.size());
    const int count = int(components_.size());
    enum { kGrey, kYcc, kRgb, kCmyk, kYcck } kind;
    if (count == 1) kind = kGrey;
    else if (count == 3)
      kind = adobe_transform_ == 0 || (components_[0].id == 'R' && components_[1].id == 'G' && components_[2].id == 'B')
                 ? kRgb
                 : kYcc;
    else kind = adobe_transform_ == 2 ? kYcck : kCmyk;
    RasterImage image;
    image.width = std::uint32_t(width_);
    image.height = std::uint32_t(out_end_ - out_top_);
    image.rgba = PixelBuffer::allocate(std::size_t(width_) * image.height * 4);
    // Each component's row at full width, and the triangle filter's sums of two rows.
    std::vector<std::uint8_t> rows(std::size_t(count) * (std::size_t(width_) + 8));
    std::vector<std::int32_t> sums(std::size_t(width_) + 8);
    for (int y = out_top_; y < out_end_; ++y) {
      const std::uint8_t* p[4];
      for (int i = 0; i < count; ++i)
        p[i] = upsampled_row(components_[i], y, rows.data() + std::size_t(i) * (width_ + 8), sums.data());
      std::uint8_t* out = image.rgba.data() + std::size_t(y - out_top_) * width_ * 4;
      switch (kind) {
        case kGrey:
          for (int x = 0; x < width_; ++x) out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = p[0][x], out[x * 4 + 3] = 255;
          break;
        case kRgb:
          for (int x = 0; x < width_; ++x)
            out[x * 4] = p[0][x], out[x * 4 + 1] = p[1][x], out[x * 4 + 2] = p[2][x], out[x * 4 + 3] = 255;
          break;
        case kYcc: ycc_to_rgba(p[0], p[1], p[2], out, width_); break;
        case kCmyk:
        case kYcck: {
          if (kind == kYcck) ycc_to_rgba(p[0], p[1], p[2], out, width_);
          // Stored inverted, as the files that carry CMYK write it.
          for (int x = 0; x < width_; ++x) {
            const int k = p[3][x];
            for (int ch = 0; ch < 3; ++ch) {
              const int v = kind == kYcck ? 255 - out[x * 4 + ch] : p[ch][x];
              const int t = v * k + 128;
              out[x * 4 + ch] = std::uint8_t((t + (t >> 8)) >> 8);
            }
            out[x * 4 + 3] = 255;
          }
          break;
        }
      }
    }
    return image;
  }

  static void ycc_to_rgba(const std::uint8_t* yp, const std::uint8_t* cbp, const std::uint8_t* crp, std::uint8_t* out,
                          int w) {
    // Sixteen pixels a step, in vector lanes four at a time.
    const i32x4 lo = i32x4{}, hi = lo + 255, half = lo + 32768, centre = lo + 128;
    const auto four = [&](i32x4 y, i32x4 cb, i32x4 cr, std::uint8_t* to) {
      y <<= 16;
      cb -= centre;
      cr -= centre;
      i32x4 r = (y + 91881 * cr + half) >> 16;
      i32x4 g = (y - 22554 * cb - 46802 * cr + half) >> 16;
      i32x4 b = (y + 116130 * cb + half) >> 16;
      r = r < lo ? lo : r > hi ? hi : r;
      g = g < lo ? lo : g > hi ? hi : g;
      b = b < lo ? lo : b > hi ? hi : b;
      // R, G, B, A in memory order on the little-endian machines we build for.
      const u32x4 px = (u32x4)r | ((u32x4)g << 8) | ((u32x4)b << 16) | 0xFF000000u;
      std::memcpy(to, &px, 16);
    };
    int x = 0;
    for (; x + 16 <= w; x += 16) {
      u8x16 y16, cb16, cr16;
      std::memcpy(&y16, yp + x, 16);
      std::memcpy(&cb16, cbp + x, 16);
      std::memcpy(&cr16, crp + x, 16);
      four(widen_bytes<0>(y16), widen_bytes<0>(cb16), widen_bytes<0>(cr16), out + x * 4);
      four(widen_bytes<4>(y16), widen_bytes<4>(cb16), widen_bytes<4>(cr16), out + x * 4 + 16);
      four(widen_bytes<8>(y16), widen_bytes<8>(cb16), widen_bytes<8>(cr16), out + x * 4 + 32);
      four(widen_bytes<12>(y16), widen_bytes<12>(cb16), widen_bytes<12>(cr16), out + x * 4 + 48);
    }
    for (; x < w; ++x) {
      const int y = yp[x] << 16, cb = cbp[x] - 128, cr = crp[x] - 128;
      const int r = (y + 91881 * cr + 32768) >> 16;
      const int g = (y - 22554 * cb - 46802 * cr + 32768) >> 16;
      const int b = (y + 116130 * cb + 32768) >> 16;
      out[x * 4] = std::uint8_t(std::clamp(r, 0, 255));
      out[x * 4 + 1] = std::uint8_t(std::clamp(g, 0, 255));
      out[x * 4 + 2] = std::uint8_t(std::clamp(b, 0, 255));
      out[x * 4 + 3] = 255;
    }
  }
};

}  // namespace

RasterImage decode_jpeg_pixels(std::span<const std::uint8_t> bytes) { return decode_jpeg_pixel_band(bytes, {}, nullptr); }

std::uint32_t jpeg_band_limit(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 1;
  std::size_t pos = 2;
  int components = 0, vmax = 0, height = 0;
  while (pos + 4 <= bytes.size()) {
    if (bytes[pos] != 0xFF) return 1;
    const std::uint8_t marker = bytes[pos + 1];
    if (marker == 0xFF) {  // fill byte
      ++pos;
      continue;
    }
    const std::size_t length = be16(bytes, pos + 2);
    if (length < 2 || length > bytes.size() - pos - 2) return 1;
    const auto s = bytes.subspan(pos + 4, length - 2);
    if (marker == 0xC0 || marker == 0xC1) {
      if (components || s.size() < 6) return 1;
      height = be16(s, 1);
      components = s[5];
      if (s.size() < 6 + std::size_t(components) * 3) return 1;
      for (int i = 0; i < components; ++i) vmax = std::max(vmax, s[7 + i * 3] & 15);
    } else if ((marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
               marker == 0xD9) {
      return 1;
    } else if (marker == 0xDA) {
      if (components < 2 || s.empty() || s[0] != components || vmax < 1 || vmax > 4 || height < 1) return 1;
      return std::uint32_t((height + 8 * vmax - 1) / (8 * vmax));
    }
    pos += 2 + length;
  }
  return 1;
}

RasterImage decode_jpeg_pixel_band(std::span<const std::uint8_t> bytes, JpegBand band, JpegBandRows* rows) {
  // Its coding tables are too large for a small stack.
  const auto decoder = std::make_unique<Decoder>(bytes, band);
  RasterImage image = decoder->run();
  if (rows) *rows = decoder->rows();
  return image;
}

}  // namespace qv::codecs
