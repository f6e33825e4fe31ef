#include "core/json.hpp"

#include <string>

#include "core/error.hpp"

namespace qv {

const Bytes& binary_of(const Json& value, const char* what) {
  if (!value.is_binary()) throw Error(std::string(what) + ": expected a byte buffer");
  return value.get_binary();
}

const Json& field_of(const Json& object, const char* key, const char* what) {
  if (!object.is_object() || !object.contains(key))
    throw Error(std::string(what) + ": missing " + key);
  return object[key];
}

}  // namespace qv
