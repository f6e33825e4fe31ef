#include "printing/job_options.hpp"

#include <array>
#include <iterator>
#include <limits>

#include "lib/args.hpp"

namespace quillavent_lib::printing {
using quillavent_shell::Json;

namespace {

enum class Kind { Text, OptionalText, Count, Flag };

struct Field {
  const char* key;
  Kind kind;
  std::string PrintJobOptions::*text = nullptr;  // for Kind::Text
};

// Record order, which is also the order of the array form.
constexpr std::array<Field, 8> kFields{{
    {"printerId", Kind::Text, &PrintJobOptions::printerId},
    {"jobName", Kind::Text, &PrintJobOptions::jobName},
    {"copies", Kind::Count},
    {"paperId", Kind::OptionalText},
    {"duplex", Kind::Text, &PrintJobOptions::duplex},
    {"colorMode", Kind::Text, &PrintJobOptions::colorMode},
    {"quality", Kind::Text, &PrintJobOptions::quality},
    {"landscape", Kind::Flag},
}};

// Walks the text for the parser and keeps count of what it has consumed, so that
// a schema error can say where it was found.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* p, const char* base, std::size_t* consumed) : p_(p), base_(base), consumed_(consumed) {}
  reference operator*() const { return *p_; }
  CountingIterator& operator++() {
    ++p_;
    *consumed_ = static_cast<std::size_t>(p_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& o) const { return p_ == o.p_; }

 private:
  const char* p_;
  const char* base_;
  std::size_t* consumed_;
};

// A SAX reader that fills the record as the parser goes and stops at the first
// fault. Only the top level is the record; nested values under unknown keys
// are skipped whole.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  std::variant<PrintJobOptions, std::string> read() {
    const char* base = text_.data();
    CountingIterator first(base, base, &consumed_), last(base + text_.size(), base, &consumed_);
    if (!Json::sax_parse(first, last, this) && error_.empty()) error_ = "the options could not be read";
    if (!error_.empty()) return error_;
    return out_;
  }

  bool null() { return scalar(Json(nullptr)); }
  bool boolean(bool v) { return scalar(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return scalar(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return scalar(Json(v)); }
  bool number_float(Json::number_float_t v, const std::string&) { return scalar(Json(v)); }
  bool string(std::string& v) { return scalar(Json(std::move(v))); }
  bool binary(Json::binary_t&) { return fail("invalid type: binary data"); }

  bool start_object(std::size_t) { return open(Form::Object, "map"); }
  bool start_array(std::size_t) { return open(Form::Array, "sequence"); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& k) {
    if (depth_ != 1) return true;
    field_ = -1;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (k != kFields[i].key) continue;
      if (seen_[i]) return fail(std::string("duplicate field `") + kFields[i].key + "`");
      field_ = static_cast<int>(i);
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& ex) {
    // The parser's own text already carries its line and column.
    std::string what = ex.what();
    const auto bracket = what.find("] ");
    error_ = bracket == std::string::npos ? what : what.substr(bracket + 2);
    return false;
  }

 private:
  enum class Form { None, Object, Array };

  bool fail(const std::string& text) {
    std::size_t line = 1, column = 0;
    for (std::size_t i = 0; i < consumed_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    error_ = text + " at line " + std::to_string(line) + " column " + std::to_string(column);
    return false;
  }

  // The field the value now starting at the top level belongs to, or -1 when
  // it is to be skipped; -2 after a fault.
  int slot() {
    if (form_ == Form::Object) {
      const int f = field_;
      field_ = -1;
      return f;
    }
    if (next_ >= kFields.size()) {
      fail("invalid length: more than " + std::to_string(kFields.size()) + " values in the options array");
      return -2;
    }
    return static_cast<int>(next_++);
  }

  bool open(Form form, const char* described) {
    if (depth_ == 0) {
      form_ = form;
      depth_ = 1;
      return true;
    }
    if (depth_ == 1) {
      const int f = slot();
      if (f == -2) return false;
      if (f >= 0) return mismatch(f, Json(), described);
    }
    ++depth_;
    return true;
  }

  bool close() {
    if (--depth_ > 0) return true;
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      if (seen_[i] || (form_ == Form::Object && kFields[i].kind == Kind::OptionalText)) continue;
      std::string text = std::string("missing field `") + kFields[i].key + "`";
      if (form_ == Form::Array)
        text +=
            ": the options array holds " + std::to_string(next_) + " of " + std::to_string(kFields.size()) + " values";
      return fail(text);
    }
    return true;
  }

  bool scalar(Json v) {
    if (depth_ == 0)
      return fail("invalid type: " + describe_json(v) + ", expected the print options as an object or an array");
    if (depth_ > 1) return true;
    const int f = slot();
    if (f < 0) return f == -1;
    return assign(static_cast<std::size_t>(f), v);
  }

  static const char* expected(Kind kind) {
    switch (kind) {
      case Kind::Text:
        return "a string";
      case Kind::OptionalText:
        return "a string or null";
      case Kind::Count:
        return "an unsigned 32-bit integer";
      case Kind::Flag:
        return "a boolean";
    }
    return "";
  }

  bool mismatch(int f, const Json& v, const char* described = nullptr) {
    const Field& field = kFields[static_cast<std::size_t>(f)];
    return fail("invalid type: " + (described ? std::string(described) : describe_json(v)) + ", expected " +
                expected(field.kind) + " for key `" + field.key + "`");
  }

  bool assign(std::size_t f, const Json& v) {
    seen_[f] = true;
    const Kind kind = kFields[f].kind;
    switch (kind) {
      case Kind::Text:
        if (!v.is_string()) return mismatch(static_cast<int>(f), v);
        out_.*kFields[f].text = v.get<std::string>();
        return true;
      case Kind::OptionalText:
        if (v.is_null()) return true;
        if (!v.is_string()) return mismatch(static_cast<int>(f), v);
        out_.paperId = v.get<std::string>();
        return true;
      case Kind::Count:
        if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
          out_.copies = static_cast<std::uint32_t>(v.get<std::uint64_t>());
          return true;
        }
        if (v.is_number_integer())
          return fail("invalid value: " + describe_json(v) + ", expected an unsigned 32-bit integer for key `" +
                      kFields[f].key + "`");
        return mismatch(static_cast<int>(f), v);
      case Kind::Flag:
        if (!v.is_boolean()) return mismatch(static_cast<int>(f), v);
        out_.landscape = v.get<bool>();
        return true;
    }
    return true;
  }

  std::string_view text_;
  std::size_t consumed_ = 0;
  Form form_ = Form::None;
  int depth_ = 0;
  int field_ = -1;
  std::size_t next_ = 0;
  std::array<bool, kFields.size()> seen_{};
  PrintJobOptions out_;
  std::string error_;
};

}  // namespace

std::variant<PrintJobOptions, std::string> read_print_job_options(std::string_view json) { return Reader(json).read(); }

}  // namespace quillavent_lib::printing
