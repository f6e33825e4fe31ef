#include "psd/resource_parser.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "bytes/reader.hpp"
#include "core/error.hpp"
#include "core/notice.hpp"
#include "psd/descriptor_codec.hpp"

namespace qv::psd {
namespace {

constexpr const char* kContext = "psd-resources";
constexpr std::uint32_t kDescriptorVersion = 16;

// Tags whose length is 64-bit in PSB files.
constexpr std::array<std::string_view, 13> kWideTags{"LMsk", "Lr16", "Lr32", "Layr", "Mt16",
                                                     "Mt32", "Mtrn", "Alph", "FMsk", "lnk2",
                                                     "FEid", "FXid", "PxSD"};

bool wide_length(const std::string& tag, bool is_psb) {
  return is_psb && std::find(kWideTags.begin(), kWideTags.end(), tag) != kWideTags.end();
}

bool is_descriptor_block(const std::string& tag) { return tag == "phry"; }

}  // namespace

std::size_t parse_additional_layer_info(std::span<const std::uint8_t> bytes, std::size_t offset,
                                        std::size_t end, Json& target, bool is_psb) {
  ByteReader r(bytes, kContext, offset);
  if (end > bytes.size() || end < offset) r.fail("unexpected end of data");
  if (!target.is_object()) target = Json::object();
  while (r.pos() + 12 <= end) {
    const std::size_t block = r.pos();
    const std::string signature = r.fourcc();
    if (signature != "8BIM" && signature != "8B64") {
      alert("Error in PSD file: wrong signature.");
      return block;
    }
    const std::string tag = r.fourcc();
    const std::uint64_t length = wide_length(tag, is_psb) ? r.u64() : r.u32();
    if (length > r.left_before(end)) r.fail("block " + tag + " runs past the end");
    const std::size_t content = r.pos();
    const auto data = bytes.subspan(content, static_cast<std::size_t>(length));
    if (is_descriptor_block(tag)) {
      ByteReader d(data, kDescriptorContext);
      d.skip(4);
      target[tag] = read_descriptor(d);
    } else {
      target[tag] = binary_json(Bytes(data.begin(), data.end()));
    }
    r.seek(std::min<std::size_t>(end, content + (static_cast<std::size_t>(length) + 3) / 4 * 4));
  }
  return r.pos();
}

void write_additional_layer_info(ByteWriter& w, const Json& source, bool is_psb) {
  if (!source.is_object()) throw Error("psd-resources: expected an object of blocks");
  for (const auto& [tag, value] : source.items()) {
    w.latin1("8BIM");
    w.fourcc(tag);
    const bool wide = wide_length(tag, is_psb);
    const std::size_t length_at = w.pos();
    wide ? w.u64(0) : w.u32(0);
    const std::size_t content = w.pos();
    if (is_descriptor_block(tag)) {
      w.u32(kDescriptorVersion);
      write_descriptor(w, value);
    } else {
      w.bytes(binary_of(value, kContext));
    }
    w.pad_to(4, content);
    const std::uint64_t length = w.pos() - content;
    if (wide) {
      const std::size_t end = w.pos();
      w.seek(length_at);
      w.u64(length);
      w.seek(end);
    } else {
      w.patch_u32(length_at, static_cast<std::uint32_t>(length));
    }
  }
}

TaggedBlocks read_tagged_blocks(std::span<const std::uint8_t> bytes, std::size_t offset,
                                std::size_t end, bool is_psb) {
  Json blocks = Json::object();
  const std::size_t stop = parse_additional_layer_info(bytes, offset, end, blocks, is_psb);
  return {std::move(blocks), stop};
}

Bytes tagged_blocks_bytes(const Json& source, bool is_psb) {
  return write_bytes([&](ByteWriter& w) { write_additional_layer_info(w, source, is_psb); });
}

}  // namespace qv::psd
