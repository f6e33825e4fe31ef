#include "psd/sample_list_codec.hpp"

#include <string>

#include "core/error.hpp"
#include "core/geom_json.hpp"
#include "psd/channel_image_codec.hpp"

namespace qv::psd {
namespace {

constexpr const char* kContext = "psd-samples";

// Full records carry this many 32-bit values (55 zeros and a one) after the
// first bounds.
constexpr std::uint32_t kFullRecordValues = 56;

// The id as a Pascal string padded to an even total.
std::string read_id(ByteReader& r) {
  const std::uint8_t n = r.u8();
  std::string id = r.latin1(n);
  if (n % 2 == 0) r.skip(1);
  return id;
}

Json read_record(ByteReader& r, int layout) {
  Json sample = Json::object();
  sample["id"] = read_id(r);
  Rect bounds;
  if (layout == kCompactSampleLayout) {
    r.skip(9);
    bounds = r.psd_rect();
  } else {
    r.skip(7 + 4);
    bounds = r.psd_rect();
    const std::uint32_t values = r.u32();
    if (values > r.remaining() / 4) r.fail("unexpected end of data");
    r.skip(std::size_t{values} * 4 + 4 + 4 + 16);
  }
  if (bounds.width < 0 || bounds.height < 0) r.fail("negative sample bounds");
  const int depth = r.u16();
  const int compression = r.u8();
  sample["boundsRect"] = to_json(bounds);
  sample["channel"] = binary_json(read_channel(r, false, depth, static_cast<std::uint32_t>(bounds.width),
                                               static_cast<std::uint32_t>(bounds.height), compression));
  return sample;
}

}  // namespace

Json read_sample_list(ByteReader& reader, std::size_t end, int layout) {
  if (end > reader.size()) reader.fail("unexpected end of data");
  Json samples = Json::array();
  while (reader.pos() + 4 <= end) {
    const std::uint32_t length = reader.u32();
    const std::size_t start = reader.pos();
    if (length > reader.left_before(end)) reader.fail("sample record runs past its block");
    // The record is read on its own so that a lying field stops at its end.
    ByteReader record(reader.data().subspan(start, length), kContext);
    samples.push_back(read_record(record, layout));
    reader.seek(std::min<std::size_t>(end, start + (std::size_t{length} + 3) / 4 * 4));
  }
  return samples;
}

Json parse_sample_list(std::span<const std::uint8_t> bytes, std::size_t offset,
                       std::size_t length, int layout) {
  ByteReader r(bytes, kContext, offset);
  if (length > r.remaining()) r.fail("unexpected end of data");
  return read_sample_list(r, offset + length, layout);
}

void write_sample_list(ByteWriter& w, const Json& samples) {
  if (!samples.is_array()) throw Error("psd-samples: expected a list of samples");
  for (const Json& sample : samples) {
    const Json& id_json = field_of(sample, "id", kContext);
    const std::string id = id_json.is_string() ? id_json.get<std::string>() : std::string();
    const Rect bounds = rect_from_json(field_of(sample, "boundsRect", kContext));
    const Bytes& channel = binary_of(field_of(sample, "channel", kContext), kContext);
    if (bounds.width < 0 || bounds.height < 0 ||
        channel.size() < static_cast<std::uint64_t>(bounds.area()))
      throw Error("psd-samples: channel smaller than its bounds");

    const std::size_t length_at = w.pos();
    w.u32(0);
    const std::size_t start = w.pos();
    w.pascal_string(id);
    w.pad_to(2, start);
    const std::size_t id_bytes = w.pos() - start;
    w.u8(1);
    w.u8(0);
    w.u8(0);
    w.u32(3);
    const std::size_t inner1 = w.pos();
    w.u32(0);
    w.psd_rect(bounds);
    w.u32(kFullRecordValues);
    for (std::uint32_t i = 1; i < kFullRecordValues; ++i) w.u32(0);
    w.u32(1);
    const std::size_t inner2 = w.pos();
    w.u32(0);
    write_channel_array(w, bounds, channel);
    w.zeros(8);
    const auto length = static_cast<std::uint32_t>(w.pos() - start);
    w.patch_u32(length_at, length);
    // The two inner sizes are what files made for 36-character ids hold
    // (length − 49 and length − 305); readers ignore them.
    w.patch_u32(inner1, length - static_cast<std::uint32_t>(11 + id_bytes));
    w.patch_u32(inner2, length - static_cast<std::uint32_t>(267 + id_bytes));
    w.pad_to(4, start);
  }
}

std::size_t write_sample_list(RenderBuffer& buffer, std::size_t offset, const Json& samples) {
  ByteWriter w(buffer, offset);
  write_sample_list(w, samples);
  return w.pos();
}

Bytes sample_list_bytes(const Json& samples) {
  return write_bytes([&](ByteWriter& w) { write_sample_list(w, samples); });
}

}  // namespace qv::psd
