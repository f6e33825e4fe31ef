#pragma once
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

// The value model shared with the page: ordered objects (descriptor keys keep
// their file order) and binary values for byte buffers.
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

inline Json binary_json(Bytes bytes) { return Json::binary(std::move(bytes)); }

// The bytes of a binary value; throws qv::Error "<what>: expected a byte buffer".
const Bytes& binary_of(const Json& value, const char* what);
// A field of an object, or throws qv::Error "<what>: missing <key>".
const Json& field_of(const Json& object, const char* key, const char* what);

}  // namespace qv
