#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bytes/reader.hpp"
#include "bytes/writer.hpp"
#include "core/json.hpp"

// Framing shared by the preset-library codecs: bounded regions, size fields
// patched after their content, and descriptors behind a 32-bit version.
namespace qv::presets {

// The version preset files put in front of a descriptor; written as 16, never
// checked on read.
constexpr std::uint32_t kDescriptorVersion = 16;

// A reader over [start, start + length) of `bytes` that cannot see past the
// region, so a lying field inside it stops at its end. Fails
// "<context>: <what> runs past the end of the data" when the region does not fit.
ByteReader region_reader(std::span<const std::uint8_t> bytes, std::size_t start,
                         std::size_t length, std::string_view context, std::string_view what);

// The 32-bit length at the reader's position, checked against what remains.
std::uint32_t read_length(ByteReader& reader, std::string_view what);

// One descriptor at the reader's position (errors say "psd-descriptor: ..."),
// read no further than `end`; the reader moves past it.
Json read_descriptor_at(ByteReader& reader, std::size_t end);
Json read_descriptor_at(ByteReader& reader);
// A skipped 32-bit version, then a descriptor.
Json read_versioned_descriptor(ByteReader& reader);
void write_versioned_descriptor(ByteWriter& writer, const Json& descriptor);

// A 32-bit size placeholder; `close` fills in the bytes written after it.
class SizeField {
 public:
  explicit SizeField(ByteWriter& writer) : at_(writer.pos()) { writer.u32(0); }
  std::size_t content_start() const { return at_ + 4; }
  void close(ByteWriter& writer) const;

 private:
  std::size_t at_;
};

// Descriptor values {t, v}.
inline Json typed(const char* type, Json value) { return {{"t", type}, {"v", std::move(value)}}; }
// The value of `key` when the descriptor holds it with that type, else null.
const Json* typed_value(const Json& descriptor, std::string_view key, std::string_view type);
Json* typed_value(Json& descriptor, std::string_view key, std::string_view type);

// A list of the value model's records, or throws "<what>: expected a list of <items>".
const Json& list_of(const Json& value, const char* what, const char* items);

}  // namespace qv::presets
