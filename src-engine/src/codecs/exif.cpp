#include "codecs/exif.hpp"

#include <cmath>
#include <optional>

namespace qv::codecs {
namespace {

// A TIFF structure in either byte order; every read checks its bounds.
class TiffReader {
 public:
  explicit TiffReader(std::span<const std::uint8_t> data) : data_(data) {}

  bool read_byte_order() {
    if (data_.size() < 8) return false;
    if (data_[0] == 'I' && data_[1] == 'I') little_ = true;
    else if (data_[0] == 'M' && data_[1] == 'M') little_ = false;
    else return false;
    return u16(2) == 42;
  }

  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (at > data_.size() || data_.size() - at < 2) return std::nullopt;
    const std::uint8_t a = data_[at], b = data_[at + 1];
    return little_ ? std::uint16_t(a | b << 8) : std::uint16_t(a << 8 | b);
  }

  std::optional<std::uint32_t> u32(std::size_t at) const {
    if (at > data_.size()) return std::nullopt;
    const auto hi = u16(at + (little_ ? 2 : 0));
    const auto lo = u16(at + (little_ ? 0 : 2));
    if (!hi || !lo) return std::nullopt;
    return std::uint32_t(*hi) << 16 | *lo;
  }

 private:
  std::span<const std::uint8_t> data_;
  bool little_ = false;
};

constexpr std::uint16_t kOrientation = 0x0112;
constexpr std::uint16_t kXResolution = 0x011A;
constexpr std::uint16_t kResolutionUnit = 0x0128;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kRational = 5;

}  // namespace

ExifFacts read_exif(std::span<const std::uint8_t> tiff) {
  ExifFacts facts;
  TiffReader r(tiff);
  if (!r.read_byte_order()) return facts;
  const auto ifd = r.u32(4);
  if (!ifd) return facts;
  const auto count = r.u16(*ifd);
  if (!count) return facts;
  double resolution = 0;
  int unit = 2;  // inches unless the file says otherwise
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::size_t entry = std::size_t{*ifd} + 2 + i * 12;
    const auto tag = r.u16(entry);
    const auto type = r.u16(entry + 2);
    if (!tag || !type) break;
    if (*tag == kOrientation && *type == kShort) {
      const auto v = r.u16(entry + 8);
      if (v && *v >= 1 && *v <= 8) facts.orientation = *v;
    } else if (*tag == kResolutionUnit && *type == kShort) {
      if (const auto v = r.u16(entry + 8)) unit = *v;
    } else if (*tag == kXResolution && *type == kRational) {
      const auto at = r.u32(entry + 8);
      const auto num = at ? r.u32(*at) : std::nullopt;
      const auto den = at ? r.u32(std::size_t{*at} + 4) : std::nullopt;
      if (num && den && *den != 0) resolution = double(*num) / *den;
    }
  }
  // Unit 2 is the inch, 3 the centimetre; 1 gives no absolute size.
  if (unit == 2) facts.dpi = resolution;
  else if (unit == 3) facts.dpi = resolution * 2.54;
  facts.dpi = std::round(facts.dpi * 10) / 10;
  return facts;
}

}  // namespace qv::codecs
