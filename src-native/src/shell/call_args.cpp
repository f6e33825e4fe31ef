/*
 * Reads and checks a call's named arguments for the channel. parse_args turns the body text into
 * JSON under a nesting cap, and read_args adds each command family's byte limit. find_arg, the
 * typed getters and check_args look keys up and compare each value with an ArgKind through
 * mismatch, throwing ArgError with the channel's error text. When the text did not parse, find_arg
 * runs it again through the SAX FaultFinder to say why and at which top-level key.
 * reject_current_exception turns whatever a handler threw into a rejection of the call.
 */
#include "shell/call_args.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace quillavent_shell {
namespace {

// Bytes in a mebibyte: 1 << 20 = 1048576, so 64 * kMiB = 67108864.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// A command and the most body bytes it may carry. `named` is read only by body_refusal; it is
// empty for the unbounded families, whose size_t maximum no text size can exceed.
struct BodyFamily {
  std::string_view command;
  std::size_t limit;
  std::string_view named;  // the limit as the refusal names it
};

// Names, paths, settings and the whole menu layout (about 23 KB) fit many times
// over in the limit of the other commands; a picture of about four million
// pixels as byte values fits the pictures' one.
constexpr std::array kBodyFamilies{
    BodyFamily{"save_file", std::numeric_limits<std::size_t>::max(), {}},
    BodyFamily{"submit_print_job", std::numeric_limits<std::size_t>::max(), {}},
    BodyFamily{"plugin:clipboard|write_image", 64 * kMiB, "64 MiB"},
    BodyFamily{"plugin:image|new", 64 * kMiB, "64 MiB"},
    BodyFamily{"plugin:image|from_bytes", 64 * kMiB, "64 MiB"},
};
// The fallback for every command not listed. Its empty command is never compared, because
// family_of returns it only after the loop finds no match.
constexpr BodyFamily kOtherCommands{{}, kMiB, "1 MiB"};

// An exact match on the whole command name, so "plugin:image|from_path" falls to the 1 MiB
// default.
const BodyFamily& family_of(std::string_view command) {
  for (const BodyFamily& f : kBodyFamilies)
    if (f.command == command) return f;
  return kOtherCommands;
}

// Thrown from the parse callback to stop the parse; parse_args catches it, so it never leaves this
// file.
struct TooDeep {};

// Inclusive bounds and the text that names them in a refusal.
struct Range {
  std::int64_t min, max;
  const char* expected;
};

constexpr std::int64_t kI32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kI32Max = std::numeric_limits<std::int32_t>::max();

// Handles shares Handle's range because mismatch checks each of its elements as a Handle. Extent
// stops at 2^29 - 1 so that a row of 4-byte pixels fits an int: 536870911 * 4 = 2147483644 <=
// 2147483647. Bytes' range applies to each element.
constexpr Range range_of(ArgKind kind) {
  switch (kind) {
    case ArgKind::Handle:
    case ArgKind::Handles: return {0, kI32Max, "a handle (0 to 2147483647)"};
    case ArgKind::Extent: return {1, (std::int64_t{1} << 29) - 1, "an image side of 1 to 536870911 pixels"};
    case ArgKind::Bytes: return {0, 255, "a byte (0 to 255)"};
    default: return {kI32Min, kI32Max, "an integer from -2147483648 to 2147483647"};
  }
}

// Kinds without a range have their own text; every other kind takes range_of's text. Any gets the
// integer text, but mismatch answers Any before it asks.
const char* expected_of(ArgKind kind) {
  switch (kind) {
    case ArgKind::Text: return "a string";
    case ArgKind::Bool: return "a boolean";
    case ArgKind::Number: return "a number from -2147483648 to 2147483647";
    case ArgKind::Texts: return "a sequence of strings";
    case ArgKind::Handles: return "a sequence of handles";
    case ArgKind::Bytes: return "a sequence of bytes";
    case ArgKind::Filters: return "a sequence of filters";
    case ArgKind::Object: return "a map";
    default: return range_of(kind).expected;
  }
}

// Whether an integer value lies in [min, max]; page JSON gives a
// non-negative integer as unsigned. max is never negative.
bool integer_in(const Json& v, std::int64_t min, std::int64_t max) {
  // The unsigned side is compared as uint64 first, so a value above INT64_MAX, such as 2^63, is
  // refused before the cast to int64 could turn it negative. Because max is never negative, its
  // cast is exact.
  if (v.is_number_unsigned()) {
    const std::uint64_t u = v.get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(max) && static_cast<std::int64_t>(u) >= min;
  }
  // Negative integers arrive as number_integer, so both bounds apply directly.
  return v.get<std::int64_t>() >= min && v.get<std::int64_t>() <= max;
}

// Why the value is not of the kind, or empty when it is. `where` names an
// element inside the value (" at index 3").
std::string mismatch(const Json& v, ArgKind kind, const std::string& where = {}) {
  // Builds texts such as "invalid type: integer `5`, expected a string"; `where` goes right after
  // the value.
  const auto wrong_type = [&](const char* expected) {
    return "invalid type: " + describe_json(v) + where + ", expected " + expected;
  };
  switch (kind) {
    // Any accepts every value, null included.
    case ArgKind::Any: return {};
    case ArgKind::Text: return v.is_string() ? std::string() : wrong_type(expected_of(kind));
    case ArgKind::Bool: return v.is_boolean() ? std::string() : wrong_type(expected_of(kind));
    case ArgKind::Object: return v.is_object() ? std::string() : wrong_type(expected_of(kind));
    // Number accepts fractions too and bounds them as doubles. 3.5 passes; 3e10 is the right type
    // but gets "invalid value".
    case ArgKind::Number: {
      if (!v.is_number()) return wrong_type(expected_of(kind));
      const double d = v.get<double>();
      if (std::isfinite(d) && d >= static_cast<double>(kI32Min) && d <= static_cast<double>(kI32Max)) return {};
      return "invalid value: " + describe_json(v) + where + ", expected " + expected_of(kind);
    }
    // An integer kind refuses 5.0 as the wrong type ("floating point `5.0`"); a whole number
    // outside the range gets "invalid value".
    case ArgKind::Integer:
    case ArgKind::Handle:
    case ArgKind::Extent: {
      const Range r = range_of(kind);
      if (!v.is_number_integer()) return wrong_type(r.expected);
      return integer_in(v, r.min, r.max) ? std::string() : "invalid value: " + describe_json(v) + where + ", expected " + r.expected;
    }
    case ArgKind::Texts:
    case ArgKind::Handles:
    case ArgKind::Bytes:
    case ArgKind::Filters: {
      if (!v.is_array()) return wrong_type(expected_of(kind));
      // Bytes also maps to Handle here, but its elements are checked in their own branch below, so
      // Handle is used only for Handles.
      const ArgKind element = kind == ArgKind::Texts     ? ArgKind::Text
                              : kind == ArgKind::Filters ? ArgKind::Object
                                                         : ArgKind::Handle;
      // Stops at the first failing element and returns its text.
      for (std::size_t i = 0; i < v.size(); ++i) {
        // Only a failure spells out where: arrays of pixels are long.
        const auto at = [&] { return " at index " + std::to_string(i) + where; };
        std::string why;
        if (kind == ArgKind::Bytes) {
          const Json& b = v[i];
          // Bytes elements are checked inline against 0..255: a non-integer is the wrong type, and
          // an integer out of range is a wrong value, both naming "a byte (0 to 255)".
          if (!b.is_number_integer() || !integer_in(b, 0, 255))
            why = std::string(b.is_number_integer() ? "invalid value: " : "invalid type: ") + describe_json(b) + at() +
                  ", expected " + range_of(kind).expected;
        } else if (!mismatch(v[i], element).empty()) {
          // The cheap check above ran without a location; it is run again only on failure, this
          // time with the index text.
          why = mismatch(v[i], element, at());
        }
        // A filter's name and extensions are each optional and may be null; a bad one yields, for
        // example, "invalid type: integer `3` for the name at index 0, expected a string".
        if (kind == ArgKind::Filters && why.empty()) {
          const Json& f = v[i];
          if (auto name = f.find("name"); name != f.end() && !name->is_null())
            why = mismatch(*name, ArgKind::Text, " for the name" + at());
          // The why.empty() guard keeps the name's failure when both members are wrong.
          if (auto ext = f.find("extensions"); why.empty() && ext != f.end() && !ext->is_null())
            why = mismatch(*ext, ArgKind::Texts, " for the extensions" + at());
        }
        if (!why.empty()) return why;
      }
      return {};
    }
  }
  // Reached only by a value outside the enumerators, which counts as a match.
  return {};
}

// Finds why a text is not JSON and, when the fault lies inside the value of
// one of the top-level keys, which key that is.
class FaultFinder final : public nlohmann::json_sax<Json> {
 public:
  // key_at_fault is the top-level key being read when the error came, what is the library's
  // message, and last_read is the token text at the failure.
  std::string key_at_fault, what, last_read;

  // Values are accepted and dropped; only the nesting and the top-level keys are tracked.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // depth_ is 1 directly inside the top-level container.
  bool start_object(std::size_t) override {
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    // Only keys at depth 1 are kept, so a fault deep inside a nested value still names the
    // top-level key that holds it.
    if (depth_ == 1) key_ = k;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& e) override {
    // At depth 0 no container is open, so no key applies. A top-level array never sets key_, so it
    // stays empty.
    key_at_fault = depth_ >= 1 ? key_ : std::string();
    what = e.what();
    last_read = token;
    // Returning false ends the parse at the first error.
    return false;
  }

 private:
  int depth_ = 0;
  std::string key_;
};

// The first escape in a string token that is half of a UTF-16 pair without
// its other half (" \\ud800"), or nothing.
std::string lone_surrogate(std::string_view token) {
  const auto unit_at = [&](std::size_t i) -> long {
    if (i + 6 > token.size() || token[i] != '\\' || token[i + 1] != 'u') return -1;
    const std::string hex(token.substr(i + 2, 4));
    if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return -1;
    return std::stol(hex, nullptr, 16);
  };
  for (std::size_t i = 0; i < token.size(); ++i) {
    const long u = unit_at(i);
    if (u < 0xD800 || u > 0xDFFF) {
      if (token[i] == '\\') ++i;  // an escaped character is not the start of an escape
      continue;
    }
    const long next = unit_at(i + 6);
    // A high half followed by a low half is a valid pair: i += 11 plus the loop's ++i skips both
    // 6-character escapes.
    if (u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      i += 11;
      continue;
    }
    return " " + std::string(token.substr(i, 6));
  }
  return {};
}

// Why the named arguments, which did not parse, bind no value for `key`.
std::string unparsed_arguments(const std::string& text, std::string_view key) {
  // what stays empty when the SAX parse meets no error, that is when the text is valid JSON yet
  // was bound as null.
  FaultFinder finder;
  Json::sax_parse(text, &finder);
  if (finder.what.empty()) return "the arguments are not a JSON object";
  if (finder.what.find("surrogate") != std::string::npos) {
    // The page's strings are UTF-16 and may hold half of a pair, which no
    // UTF-8 text (and so no path) can.
    const std::string unit = lone_surrogate(finder.last_read);
    // When the fault lies under the key being asked for, the prefix from fail_arg already names
    // it, so this says only "the text".
    const std::string where = finder.key_at_fault.empty() || finder.key_at_fault == key
                                  ? std::string("the text")
                                  : "the text of key " + finder.key_at_fault;
    return where + " holds a lone surrogate" + unit + ", half of a UTF-16 pair, which is no Unicode character";
  }
  // Library messages begin with a bracketed error code, for example
  // "[json.exception.parse_error.101] "; everything through "] " is cut off.
  const auto label = finder.what.find("] ");  // the library's own error code
  return "the arguments are not JSON: " + (label == std::string::npos ? finder.what : finder.what.substr(label + 2));
}

}  // namespace

ParsedArgs parse_args(std::string_view text) {
  // The callback sees each array and object as it opens, before anything
  // inside it is built, so a deep text costs no more than its first levels.
  const auto depth_limit = [](int depth, Json::parse_event_t event, Json&) {
    // Any array or object that opens at depth kMaxArgsDepth or deeper aborts the parse before its
    // contents are read.
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= kMaxArgsDepth)
      throw TooDeep{};
    return true;
  };
  ParsedArgs out;
  try {
    // With allow_exceptions false, a syntax error gives a discarded value rather than a throw, so
    // TooDeep is the only exception expected here.
    out.value = Json::parse(text.begin(), text.end(), depth_limit, false);
  } catch (const TooDeep&) {
    out.value = nullptr;
    out.too_deep = true;
  }
  // Both failures bind as null; only too_deep tells them apart.
  if (out.value.is_discarded()) out.value = nullptr;
  return out;
}

std::size_t body_limit(std::string_view command) { return family_of(command).limit; }

std::string body_refusal(std::string_view command) {
  return "command " + std::string(command) + " refused: its body is more than the " +
         std::string(family_of(command).named) + " allowed for this command";
}

std::variant<Json, std::string> read_args(std::string_view command, std::string_view text) {
  // The size check comes first, so an oversized text is never parsed. For the unbounded families
  // it can never be true.
  if (text.size() > body_limit(command)) return body_refusal(command);
  ParsedArgs parsed = parse_args(text);
  if (parsed.too_deep)
    return "command " + std::string(command) + " refused: its arguments nest more than " +
           std::to_string(kMaxArgsDepth) + " levels deep";
  // The value may be null for a text that is not JSON; that case is reported later, when find_arg
  // asks for a required key.
  return std::move(parsed.value);
}

std::string describe_json(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + v.dump() + "`";
    // The replace handler makes the dump put U+FFFD in place of invalid UTF-8 instead of throwing;
    // the string is shown quoted and escaped.
    case Json::value_t::string: return "string " + v.dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

void fail_arg(const Invocation& call, std::string_view key, const std::string& reason) {
  // Always throws, which lets callers use it as a guard in the middle of an expression.
  throw ArgError("invalid args `" + std::string(key) + "` for command `" + call.command() + "`: " + reason);
}

const Json* find_arg(const Invocation& call, std::string_view key, bool required) {
  // A raw-body call carries bytes, not JSON, so every key fails, optional ones included.
  if (call.has_raw_body())
    fail_arg(call, key,
             "command " + call.command() + " expected a value for key " + std::string(key) +
                 " but the IPC call used a bytes payload");
  const Json& args = call.args();
  // Arguments that are not an object, such as an array or a number, have no keys and count as
  // absent.
  if (args.is_object()) {
    auto it = args.find(std::string(key));
    if (it != args.end()) return &*it;
  }
  // Null arguments from a non-empty text other than "null" mean the text did not bind, so the
  // reason replaces the plain "missing key" message. This applies to required keys only.
  if (required && args.is_null() && !call.json_text().empty() && call.json_text() != "null")
    fail_arg(call, key, unparsed_arguments(call.json_text(), key));
  if (required) fail_arg(call, key, "command " + call.command() + " missing required key " + std::string(key));
  return nullptr;
}

std::string required_string(const Invocation& call, std::string_view key) {
  // find_arg with required set either throws or returns a value, so the pointer is never null
  // here.
  const Json* v = find_arg(call, key, true);
  if (auto why = mismatch(*v, ArgKind::Text); !why.empty()) fail_arg(call, key, why);
  return v->get<std::string>();
}

std::optional<std::string> optional_string(const Invocation& call, std::string_view key) {
  const Json* v = find_arg(call, key, false);
  // For an optional key, null means the same as absent.
  if (!v || v->is_null()) return std::nullopt;
  if (auto why = mismatch(*v, ArgKind::Text); !why.empty()) fail_arg(call, key, why);
  return v->get<std::string>();
}

std::optional<bool> optional_bool(const Invocation& call, std::string_view key) {
  const Json* v = find_arg(call, key, false);
  if (!v || v->is_null()) return std::nullopt;
  if (auto why = mismatch(*v, ArgKind::Bool); !why.empty()) fail_arg(call, key, why);
  return v->get<bool>();
}

// A present null is returned as null; only absence fails.
Json required_value(const Invocation& call, std::string_view key) { return *find_arg(call, key, true); }

void check_args(const Invocation& call, std::span<const ArgSpec> specs) {
  for (const ArgSpec& spec : specs) {
    const auto dot = spec.key.find('.');
    const Json* v = nullptr;
    if (dot == std::string_view::npos) {
      v = find_arg(call, spec.key, spec.required);
    } else {
      // A member of an optional object, which its own spec has checked.
      const Json* outer = find_arg(call, spec.key.substr(0, dot), false);
      if (outer && outer->is_object()) {
        auto it = outer->find(std::string(spec.key.substr(dot + 1)));
        if (it != outer->end()) v = &*it;
      }
    }
    // An absent value is skipped. A null one is skipped only when optional; a required null
    // reaches mismatch and fails as "invalid type: null".
    if (!v || (v->is_null() && !spec.required && spec.kind != ArgKind::Any)) continue;
    if (auto why = mismatch(*v, spec.kind); !why.empty()) fail_arg(call, spec.key, why);
  }
}

RgbaImage read_rgba_image(const Invocation& call) {
  static constexpr ArgSpec kImage[] = {
      {"width", ArgKind::Extent, true}, {"height", ArgKind::Extent, true}, {"rgba", ArgKind::Bytes, true}};
  // All three keys are required, so after this call the lookups below find values of the right
  // kinds.
  check_args(call, kImage);
  const Json& a = call.args();
  RgbaImage image{a["width"].get<int>(), a["height"].get<int>(), {}};
  const Json& rgba = a["rgba"];
  // Computed in 64 bits, because two extents near 2^29 multiplied by 4 overflow 32 bits. For
  // example, 2000 x 2000 gives 16000000 bytes.
  const std::uint64_t wanted = static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) * 4;
  if (rgba.size() != wanted)
    fail_arg(call, "rgba",
             "invalid length " + std::to_string(rgba.size()) + ", expected width x height x 4 = " +
                 std::to_string(wanted) + " bytes");
  image.rgba.reserve(rgba.size());
  // check_args has already put each element in 0..255, so the narrowing keeps its value.
  for (const Json& b : rgba) image.rgba.push_back(static_cast<std::uint8_t>(b.get<int>()));
  return image;
}

// Valid only inside a catch block, because `throw;` rethrows the exception being handled. ArgError
// is caught before std::exception, since it derives from runtime_error and would otherwise get the
// "failed:" prefix.
void reject_current_exception(const Invocation& call) noexcept {
  try {
    throw;
  } catch (const ArgError& e) {
    call.reject(e.what());
  } catch (const std::exception& e) {
    call.reject("command " + call.command() + " failed: " + e.what());
  } catch (...) {
    call.reject("command " + call.command() + " failed");
  }
}

}  // namespace quillavent_shell
