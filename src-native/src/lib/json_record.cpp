#include "lib/json_record.hpp"

#include "lib/file_commands.hpp"

#include <charconv>
#include <cstdlib>

namespace quillavent_lib {
using quillavent_shell::Json;

namespace {

constexpr int kMaxDepth = 128;

struct ReadError {
  std::string text;
};

// A parsed value that keeps what the strict checks need: duplicate keys, the
// number as written, and where the value ends.
struct Node {
  enum Kind { Null, Bool, Integer, Unsigned, Float, String, Array, Object } kind = Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_value = 0;
  double number = 0;
  std::string text;  // strings, and numbers as written
  std::vector<Node> items;
  // Object members in order, duplicates kept (keys[i] names values[i]).
  std::vector<std::string> keys;
  std::vector<Node> values;
  int line = 1, column = 0;  // where the value ends
};

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Node parse_document() {
    skip_space();
    Node n = value(0);
    skip_space();
    if (pos_ < s_.size()) fail("trailing characters");
    return n;
  }

  [[noreturn]] void fail(const std::string& what) const { throw ReadError{what + where()}; }
  std::string where() const { return " at line " + std::to_string(line_) + " column " + std::to_string(column_); }

 private:
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  char take() {
    const char c = s_[pos_++];
    if (c == '\n') {
      ++line_;
      column_ = 0;
    } else {
      ++column_;
    }
    return c;
  }
  void skip_space() {
    while (pos_ < s_.size() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) take();
  }
  void expect_word(std::string_view w) {
    for (char c : w) {
      if (pos_ >= s_.size() || peek() != c) fail("expected value");
      take();
    }
  }
  void mark(Node& n) const {
    n.line = line_;
    n.column = column_;
  }

  Node value(int depth) {
    if (depth > kMaxDepth) fail("recursion limit exceeded");
    if (pos_ >= s_.size()) fail("EOF while parsing a value");
    Node n;
    const char c = peek();
    if (c == '{') {
      take();
      n.kind = Node::Object;
      skip_space();
      if (peek() == '}') {
        take();
        mark(n);
        return n;
      }
      for (;;) {
        skip_space();
        if (peek() != '"') fail(pos_ >= s_.size() ? "EOF while parsing an object" : "key must be a string");
        std::string key = string_body();
        skip_space();
        if (peek() != ':') fail(pos_ >= s_.size() ? "EOF while parsing an object" : "expected `:`");
        take();
        skip_space();
        Node member = value(depth + 1);
        n.keys.push_back(std::move(key));
        n.values.push_back(std::move(member));
        skip_space();
        if (peek() == ',') {
          take();
          continue;
        }
        if (peek() == '}') {
          take();
          break;
        }
        fail(pos_ >= s_.size() ? "EOF while parsing an object" : "expected `,` or `}`");
      }
    } else if (c == '[') {
      take();
      n.kind = Node::Array;
      skip_space();
      if (peek() == ']') {
        take();
        mark(n);
        return n;
      }
      for (;;) {
        skip_space();
        n.items.push_back(value(depth + 1));
        skip_space();
        if (peek() == ',') {
          take();
          continue;
        }
        if (peek() == ']') {
          take();
          break;
        }
        fail(pos_ >= s_.size() ? "EOF while parsing a list" : "expected `,` or `]`");
      }
    } else if (c == '"') {
      n.kind = Node::String;
      n.text = string_body();
    } else if (c == 't') {
      expect_word("true");
      n.kind = Node::Bool;
      n.boolean = true;
    } else if (c == 'f') {
      expect_word("false");
      n.kind = Node::Bool;
    } else if (c == 'n') {
      expect_word("null");
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      number(n);
    } else {
      fail("expected value");
    }
    mark(n);
    return n;
  }

  void number(Node& n) {
    const std::size_t start = pos_;
    if (peek() == '-') take();
    if (!(peek() >= '0' && peek() <= '9')) fail("invalid number");
    if (peek() == '0') {
      take();
    } else {
      while (peek() >= '0' && peek() <= '9') take();
    }
    bool is_float = false;
    if (peek() == '.') {
      is_float = true;
      take();
      if (!(peek() >= '0' && peek() <= '9')) fail("invalid number");
      while (peek() >= '0' && peek() <= '9') take();
    }
    if (peek() == 'e' || peek() == 'E') {
      is_float = true;
      take();
      if (peek() == '+' || peek() == '-') take();
      if (!(peek() >= '0' && peek() <= '9')) fail("invalid number");
      while (peek() >= '0' && peek() <= '9') take();
    }
    n.text = std::string(s_.substr(start, pos_ - start));
    const char* b = n.text.data();
    const char* e = b + n.text.size();
    if (!is_float) {
      if (n.text.front() == '-') {
        if (std::from_chars(b, e, n.integer).ec == std::errc{}) {
          n.kind = Node::Integer;
          return;
        }
      } else if (std::from_chars(b, e, n.unsigned_value).ec == std::errc{}) {
        n.kind = Node::Unsigned;
        return;
      }
    }
    n.kind = Node::Float;
    n.number = std::strtod(n.text.c_str(), nullptr);
  }

  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::uint32_t hex4() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= s_.size()) fail("EOF while parsing a string");
      const char c = take();
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
      else fail("invalid escape");
    }
    return v;
  }

  std::string string_body() {
    take();  // the opening quote
    std::string out;
    for (;;) {
      if (pos_ >= s_.size()) fail("EOF while parsing a string");
      const char c = take();
      if (c == '"') {
        if (!valid_utf8(out)) fail("invalid UTF-8 in a string");
        return out;
      }
      if (static_cast<unsigned char>(c) < 0x20) fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= s_.size()) fail("EOF while parsing a string");
      const char e = take();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (peek() != '\\') fail("lone leading surrogate in hex escape");
            take();
            if (peek() != 'u') fail("lone leading surrogate in hex escape");
            take();
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            fail("lone trailing surrogate in hex escape");
          }
          append_utf8(out, cp);
          break;
        }
        default: fail("invalid escape");
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1, column_ = 0;
};

std::string at(const Node& n) { return " at line " + std::to_string(n.line) + " column " + std::to_string(n.column); }

std::string describe(const Node& n) {
  switch (n.kind) {
    case Node::Null: return "null";
    case Node::Bool: return std::string("boolean `") + (n.boolean ? "true" : "false") + "`";
    case Node::Integer:
    case Node::Unsigned: return "integer `" + n.text + "`";
    case Node::Float: return "floating point `" + n.text + "`";
    case Node::String: return "string " + Json(n.text).dump();
    case Node::Array: return "sequence";
    case Node::Object: return "map";
  }
  return "value";
}

// Names the field whose value is wrong, when there is one.
std::string for_key(std::string_view key) { return key.empty() ? "" : " for key `" + std::string(key) + "`"; }

[[noreturn]] void type_error(const Node& n, std::string_view expected, std::string_view key = {}) {
  throw ReadError{"invalid type: " + describe(n) + ", expected " + std::string(expected) + for_key(key) + at(n)};
}

Json to_json(const Node& n) {
  switch (n.kind) {
    case Node::Null: return nullptr;
    case Node::Bool: return n.boolean;
    case Node::Integer: return n.integer;
    case Node::Unsigned: return n.unsigned_value;
    case Node::Float: return n.number;
    case Node::String: return n.text;
    case Node::Array: {
      Json a = Json::array();
      for (const Node& i : n.items) a.push_back(to_json(i));
      return a;
    }
    case Node::Object: {
      Json o = Json::object();
      for (std::size_t i = 0; i < n.keys.size(); ++i) o[n.keys[i]] = to_json(n.values[i]);
      return o;
    }
  }
  return nullptr;
}

Json read_spec(const Node& n, const RecordSpec& spec);

constexpr std::string_view kU32 = "an unsigned 32-bit integer";

Json read_u32(const Node& n, std::string_view key) {
  if (n.kind == Node::Unsigned && n.unsigned_value <= 0xffffffffULL) return n.unsigned_value;
  if (n.kind == Node::Unsigned || n.kind == Node::Integer)
    throw ReadError{"invalid value: integer `" + n.text + "`, expected " + std::string(kU32) + for_key(key) + at(n)};
  type_error(n, kU32, key);
}

Json read_field(const Node& n, const FieldSpec& f) {
  const std::string_view key = f.name;
  switch (f.type) {
    case FieldType::Text:
      if (n.kind != Node::String) type_error(n, "a string", key);
      return n.text;
    case FieldType::Bool:
      if (n.kind != Node::Bool) type_error(n, "a boolean", key);
      return n.boolean;
    case FieldType::U32: return read_u32(n, key);
    case FieldType::Any: return to_json(n);
    case FieldType::OptionalText:
      if (n.kind == Node::Null) return nullptr;
      if (n.kind != Node::String) type_error(n, "a string or null", key);
      return n.text;
    case FieldType::OptionalBool:
      if (n.kind == Node::Null) return nullptr;
      if (n.kind != Node::Bool) type_error(n, "a boolean or null", key);
      return n.boolean;
    case FieldType::U32List: {
      if (n.kind != Node::Array) type_error(n, "a sequence", key);
      Json out = Json::array();
      for (const Node& i : n.items) out.push_back(read_u32(i, key));
      return out;
    }
    case FieldType::RecordList: {
      if (n.kind != Node::Array) type_error(n, "a sequence", key);
      Json out = Json::array();
      for (const Node& i : n.items) out.push_back(read_spec(i, *f.record));
      return out;
    }
  }
  return nullptr;
}

std::string length_error(std::size_t got, const RecordSpec& spec, const Node& n) {
  return "invalid length " + std::to_string(got) + ", expected " + std::string(spec.name) + " with " +
         std::to_string(spec.fields.size()) + " elements" + at(n);
}

Json read_spec(const Node& n, const RecordSpec& spec) {
  Json out = Json::object();
  auto put = [&](const FieldSpec& f, Json v) {
    if (!v.is_null()) out[std::string(f.name)] = std::move(v);
  };
  if (n.kind == Node::Array) {
    if (n.items.size() < spec.min_array_values || n.items.size() > spec.fields.size())
      throw ReadError{length_error(n.items.size(), spec, n)};
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
      const FieldSpec& f = spec.fields[i];
      put(f, i < n.items.size() ? read_field(n.items[i], f) : f.fallback);
    }
    return out;
  }
  if (n.kind != Node::Object) type_error(n, spec.name);
  // Values are read in the order they stand, so the first wrong one is the one
  // reported; missing fields are known only at the end.
  std::vector<std::optional<Json>> read(spec.fields.size());
  for (std::size_t m = 0; m < n.keys.size(); ++m) {
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
      if (spec.fields[i].name != n.keys[m]) continue;
      if (read[i]) throw ReadError{"duplicate field `" + n.keys[m] + "`" + at(n.values[m])};
      read[i] = read_field(n.values[m], spec.fields[i]);
    }
  }
  for (std::size_t i = 0; i < spec.fields.size(); ++i) {
    const FieldSpec& f = spec.fields[i];
    if (read[i])
      put(f, std::move(*read[i]));
    else if (f.required)
      throw ReadError{"missing field `" + std::string(f.name) + "`" + at(n)};
    else
      put(f, f.fallback);
  }
  return out;
}

}  // namespace

std::variant<Json, std::string> read_record(std::string_view text, const RecordSpec& spec) {
  try {
    Parser p(text);
    return read_spec(p.parse_document(), spec);
  } catch (const ReadError& e) {
    return e.text;
  }
}

std::variant<Json, std::string> read_record_member(std::string_view object_text, std::string_view member,
                                                   const RecordSpec& spec) {
  try {
    Parser p(object_text);
    const Node root = p.parse_document();
    if (root.kind == Node::Object)
      for (std::size_t m = 0; m < root.keys.size(); ++m)
        if (root.keys[m] == member) return read_spec(root.values[m], spec);
    throw ReadError{"missing field `" + std::string(member) + "`" + at(root)};
  } catch (const ReadError& e) {
    return e.text;
  }
}

}  // namespace quillavent_lib
