#pragma once
#include <cstdint>
#include <span>

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/json.hpp"

namespace qv::psd {

// The action-descriptor byte form in its plain value form:
//   descriptor  {"__name"?: class name when not empty, "classID": id, key: {"t", "v"}...}
//   "TEXT" text, "long" and "comp" integer, "doub" number, "bool" boolean,
//   "UntF" {"type": unit, "val": number}, "UnFl" {"type": unit, "values": [numbers]},
//   "enum" {typeID: enum value}, "Objc" and "GlbO" descriptor,
//   "VlLs" [{"t", "v"}...], "type" and "GlbC" {"__name"?, "classID"},
//   "tdta", "alis" and "Pth " [byte values],
//   "obj " [{"t": form, "v"}...] with the forms "prop" {classID, keyID},
//   "Clss" {classID}, "Enmr" {classID, typeID, enum}, "rele" {classID, offset},
//   "name" {classID, name}, "Idnt" and "indx" integer (each with "__name" when
//   its class name is not empty).
// Keys are read trimmed; a key is written with its length when it is longer than
// four characters or is one of the long words kept in the codec, otherwise as four
// characters padded with blanks.
constexpr const char* kDescriptorContext = "psd-descriptor";

// Reads one descriptor (class name, class id, item count, items) at the reader's
// position.
Json read_descriptor(ByteReader& reader);
// Reads one typed value of OSType `type` (as found after a key or in a list).
Json read_descriptor_value(ByteReader& reader, const std::string& type);
void write_descriptor(ByteWriter& writer, const Json& descriptor);

struct DescriptorRead {
  Json descriptor;
  std::size_t consumed;
};
inline Json to_json(const DescriptorRead& r) {
  return {{"descriptor", r.descriptor}, {"consumed", r.consumed}};
}
// Reads the descriptor at `offset` and answers it with the bytes consumed.
DescriptorRead parse_descriptor(std::span<const std::uint8_t> bytes, std::size_t offset);
// Writes the descriptor at `offset` and answers the number of bytes written.
std::size_t write_descriptor(RenderBuffer& buffer, const Json& descriptor, std::size_t offset);
// The descriptor's bytes alone.
Bytes descriptor_bytes(const Json& descriptor);

}  // namespace qv::psd
