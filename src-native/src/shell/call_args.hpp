#pragma once
// Reading a call's named arguments, for the host commands and the shell
// services alike, with the channel's argument-error texts. No GTK here, so the
// fuzz target and the tests reach it without a display.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/invocation.hpp"

namespace quillavent_shell {

// The deepest nesting of arrays and objects a call's arguments may have. Far
// more than any menu layout needs, and little enough that whatever walks the
// tree by recursion (a copy, a dump, a comparison) stays far from the stack's end.
inline constexpr int kMaxArgsDepth = 128;

// Named arguments as the page sent them; text that is not JSON binds as null.
// Nesting deeper than kMaxArgsDepth stops the parse there and binds as null.
struct ParsedArgs {
  Json value;
  bool too_deep = false;
};
ParsedArgs parse_args(std::string_view text);

// The most bytes a call's body may carry, by its command's family: whole files
// as raw bodies go unbounded, pictures as arrays of byte values get room for a
// large one, and everything else for names, paths, settings and menu layouts.
std::size_t body_limit(std::string_view command);
std::string body_refusal(std::string_view command);

// The named arguments from their text, or the refusal when the text is more
// than body_limit allows or nests deeper than kMaxArgsDepth.
std::variant<Json, std::string> read_args(std::string_view command, std::string_view text);

// A failed binding; its text is the whole rejection.
struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Describes a JSON value for a type mismatch: "integer `5`", "null", ...
std::string describe_json(const Json& value);

// "invalid args `key` for command `name`: reason".
[[noreturn]] void fail_arg(const Invocation& call, std::string_view key, const std::string& reason);

// The value under the key, or null when absent; a raw-body call has no keys
// and fails for any key it is asked for.
const Json* find_arg(const Invocation& call, std::string_view key, bool required);

std::string required_string(const Invocation& call, std::string_view key);
std::optional<std::string> optional_string(const Invocation& call, std::string_view key);
std::optional<bool> optional_bool(const Invocation& call, std::string_view key);
// Any JSON value, which must be present.
Json required_value(const Invocation& call, std::string_view key);

// What a shell-service argument may hold. Integers are whole JSON numbers in
// the kind's range; a number with a fraction is the wrong type for them.
enum class ArgKind {
  Text,
  Bool,
  Number,   // any number that fits a 32-bit screen coordinate
  Integer,  // a 32-bit signed integer
  Handle,   // a resource handle: 0 to 2^31 - 1
  Extent,   // an image side: 1 to 2^29 - 1, so that a row of RGBA fits an int
  Bytes,    // a sequence of integers 0 to 255
  Texts,
  Handles,
  Filters,  // dialog filters: a sequence of {name: text, extensions: texts}
  Object,
  Any,
};

// One argument: a key, or "outer.inner" for a member of an optional object.
struct ArgSpec {
  std::string_view key;
  ArgKind kind;
  bool required = false;
};

// Checks every argument the specs name, in order; throws ArgError for the
// first that is missing or of the wrong kind. Keys the specs do not name are
// ignored, and absent or null optional ones are fine.
void check_args(const Invocation& call, std::span<const ArgSpec> specs);

// The arguments of each shell-service operation the shell answers; null for an
// operation it does not know.
const std::vector<ArgSpec>* service_arg_specs(std::string_view service, std::string_view operation);
struct ServiceOperation {
  std::string_view service, operation;
  const std::vector<ArgSpec>* specs;
};
std::vector<ServiceOperation> service_operations();

// A checked optional member: its value, or the fallback when it is absent or
// null (an optional argument may be either).
template <class T>
T member_or(const Json& object, std::string_view key, T fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(std::string(key));
  return it == object.end() || it->is_null() ? fallback : it->template get<T>();
}

// Width, height and width x height x 4 bytes of RGBA, as the clipboard and
// the image service take a picture. Throws ArgError.
struct RgbaImage {
  int width = 0, height = 0;
  Bytes rgba;
};
RgbaImage read_rgba_image(const Invocation& call);

// Inside a catch block: answers the call with the exception being handled, an
// ArgError as its text and anything else as the command's failure, so that no
// call is left unanswered and nothing escapes the channel.
void reject_current_exception(const Invocation& call) noexcept;

}  // namespace quillavent_shell
