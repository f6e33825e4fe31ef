#include "bindings/value.hpp"

#include <cmath>
#include <string>

#include "core/error.hpp"

namespace qv::bindings {
namespace {

using emscripten::val;

// Deep enough for any descriptor; a cyclic object fails here instead of
// overflowing the stack.
constexpr int kMaxDepth = 256;

const val& uint8_array() {
  static const val ctor = val::global("Uint8Array");
  return ctor;
}

Json from_js(const val& v, int depth) {
  if (depth > kMaxDepth) throw Error("value nested too deeply (or cyclic)");
  const std::string type = v.typeOf().as<std::string>();
  if (type == "number") {
    const double d = v.as<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= 9007199254740992.0)
      return static_cast<std::int64_t>(d);
    return d;
  }
  if (type == "string") return v.as<std::string>();
  if (type == "boolean") return v.as<bool>();
  if (type != "object" || v.isNull()) return nullptr;
  if (is_byte_buffer(v)) return Json::binary(bytes_from_js(v));
  if (v.isArray()) {
    Json out = Json::array();
    const unsigned n = v["length"].as<unsigned>();
    for (unsigned i = 0; i < n; ++i) out.push_back(from_js(v[i], depth + 1));
    return out;
  }
  Json out = Json::object();
  const val keys = val::global("Object").call<val>("keys", v);
  const unsigned n = keys["length"].as<unsigned>();
  for (unsigned i = 0; i < n; ++i) {
    const val key = keys[i];
    const val item = v[key];
    const std::string item_type = item.typeOf().as<std::string>();
    if (item_type == "undefined" || item_type == "function") continue;
    out[key.as<std::string>()] = from_js(item, depth + 1);
  }
  return out;
}

}  // namespace

bool is_byte_buffer(const val& v) {
  static const val array_buffer = val::global("ArrayBuffer");
  return v.instanceof(array_buffer) || array_buffer.call<bool>("isView", v);
}

Json json_from_js(const val& value) { return from_js(value, 0); }

val json_to_js(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return val::null();
    case Json::value_t::boolean:
      return val(j.get<bool>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return val(j.get<double>());
    case Json::value_t::string:
      return val(j.get_ref<const std::string&>());
    case Json::value_t::binary:
      return bytes_to_js(j.get_binary());
    case Json::value_t::array: {
      val out = val::array();
      unsigned i = 0;
      for (const Json& item : j) out.set(i++, json_to_js(item));
      return out;
    }
    case Json::value_t::object: {
      val out = val::object();
      for (const auto& [key, item] : j.items()) out.set(key, json_to_js(item));
      return out;
    }
    default:
      return val::undefined();
  }
}

Bytes bytes_from_js(const val& v) {
  if (v.isArray()) {
    Bytes out;
    const unsigned n = v["length"].as<unsigned>();
    out.reserve(n);
    for (unsigned i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v[i].as<double>()));
    return out;
  }
  if (!is_byte_buffer(v)) throw Error("expected a byte buffer");
  // Any view or buffer is read as its bytes.
  const val bytes = v.instanceof(uint8_array())
                        ? v
                        : (v["buffer"].isUndefined()
                               ? uint8_array().new_(v)
                               : uint8_array().new_(v["buffer"], v["byteOffset"], v["byteLength"]));
  Bytes out(bytes["length"].as<std::size_t>());
  if (!out.empty()) {
    // Read the heap view after allocating: the allocation may have grown memory.
    val::module_property("HEAPU8").call<void>("set", bytes,
                                              reinterpret_cast<std::uintptr_t>(out.data()));
  }
  return out;
}

val bytes_to_js(std::span<const std::uint8_t> bytes) {
  return uint8_array().new_(val(emscripten::typed_memory_view(bytes.size(), bytes.data())));
}

void copy_into_js(const val& target, std::span<const std::uint8_t> bytes) {
  static const val clamped = val::global("Uint8ClampedArray");
  const val view = target.instanceof(uint8_array()) || target.instanceof(clamped)
                       ? target
                       : uint8_array().new_(target["buffer"], target["byteOffset"],
                                            target["byteLength"]);
  view.call<void>("set", val(emscripten::typed_memory_view(bytes.size(), bytes.data())));
}

}  // namespace qv::bindings
