#include "presets/preset_io.hpp"

#include <utility>

#include "core/error.hpp"
#include "psd/descriptor_codec.hpp"

namespace qv::presets {

ByteReader region_reader(std::span<const std::uint8_t> bytes, std::size_t start,
                         std::size_t length, std::string_view context, std::string_view what) {
  if (start > bytes.size() || length > bytes.size() - start)
    throw Error(std::string(context) + ": " + std::string(what) + " runs past the end of the data");
  return ByteReader(bytes.first(start + length), context, start);
}

std::uint32_t read_length(ByteReader& reader, std::string_view what) {
  const std::uint32_t length = reader.u32();
  if (length > reader.remaining()) reader.fail(std::string(what) + " runs past the end of the data");
  return length;
}

Json read_descriptor_at(ByteReader& reader, std::size_t end) {
  if (end < reader.pos() || end > reader.size()) reader.fail("unexpected end of data");
  // A reader of its own, so that the descriptor codec's errors keep its name.
  ByteReader r(reader.data().first(end), psd::kDescriptorContext, reader.pos());
  Json descriptor = psd::read_descriptor(r);
  reader.seek(r.pos());
  return descriptor;
}

Json read_descriptor_at(ByteReader& reader) { return read_descriptor_at(reader, reader.size()); }

Json read_versioned_descriptor(ByteReader& reader) {
  reader.skip(4);
  return read_descriptor_at(reader);
}

void write_versioned_descriptor(ByteWriter& writer, const Json& descriptor) {
  writer.u32(kDescriptorVersion);
  psd::write_descriptor(writer, descriptor);
}

void SizeField::close(ByteWriter& writer) const {
  const std::size_t written = writer.pos() - content_start();
  if (written > 0xFFFFFFFFu) throw Error("preset file: block larger than 4 GiB");
  writer.patch_u32(at_, static_cast<std::uint32_t>(written));
}

const Json* typed_value(const Json& descriptor, std::string_view key, std::string_view type) {
  if (!descriptor.is_object()) return nullptr;
  const auto it = descriptor.find(std::string(key));
  if (it == descriptor.end() || !it->is_object()) return nullptr;
  const auto t = it->find("t");
  const auto v = it->find("v");
  if (t == it->end() || v == it->end() || !t->is_string() || t->get_ref<const std::string&>() != type)
    return nullptr;
  return &*v;
}

Json* typed_value(Json& descriptor, std::string_view key, std::string_view type) {
  return const_cast<Json*>(typed_value(std::as_const(descriptor), key, type));
}

const Json& list_of(const Json& value, const char* what, const char* items) {
  if (!value.is_array()) throw Error(std::string(what) + ": expected a list of " + items);
  return value;
}

}  // namespace qv::presets
