#include "lib/args.hpp"

namespace quillavent_lib {
using quillavent_shell::Invocation;
using quillavent_shell::Json;

namespace {

[[noreturn]] void fail(const Invocation& call, std::string_view key, const std::string& reason) {
  throw ArgError("invalid args `" + std::string(key) + "` for command `" + call.command() + "`: " + reason);
}

// The value under the key, or null when absent; raw-body invocations have no keys.
const Json* lookup(const Invocation& call, std::string_view key, bool required) {
  if (call.has_raw_body())
    fail(call, key,
         "command " + call.command() + " expected a value for key " + std::string(key) +
             " but the IPC call used a bytes payload");
  const Json& args = call.args();
  if (args.is_object()) {
    auto it = args.find(std::string(key));
    if (it != args.end()) return &*it;
  }
  if (required) fail(call, key, "command " + call.command() + " missing required key " + std::string(key));
  return nullptr;
}

}  // namespace

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case Json::value_t::string: return "string " + v.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

std::string required_string(const Invocation& call, std::string_view key) {
  const Json* v = lookup(call, key, true);
  if (!v->is_string()) fail(call, key, "invalid type: " + describe_json(*v) + ", expected a string");
  return v->get<std::string>();
}

std::optional<std::string> optional_string(const Invocation& call, std::string_view key) {
  const Json* v = lookup(call, key, false);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) fail(call, key, "invalid type: " + describe_json(*v) + ", expected a string");
  return v->get<std::string>();
}

std::optional<bool> optional_bool(const Invocation& call, std::string_view key) {
  const Json* v = lookup(call, key, false);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) fail(call, key, "invalid type: " + describe_json(*v) + ", expected a boolean");
  return v->get<bool>();
}

Json required_value(const Invocation& call, std::string_view key) { return *lookup(call, key, true); }

}  // namespace quillavent_lib
