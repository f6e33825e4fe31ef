#include "presets/lut_xml.hpp"

#include <cstdint>
#include <vector>

#include "core/error.hpp"

namespace qv::presets {
namespace {

[[noreturn]] void malformed(const std::string& what) { throw Error("look: malformed XML (" + what + ")"); }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) malformed("bad character reference");
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | cp >> 6));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | cp >> 12));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | cp >> 18));
    out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Character data with its entity and character references resolved.
void append_text(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') malformed("'<' in text");
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    const std::size_t semi = text.find(';', i);
    if (semi == std::string_view::npos) malformed("unterminated reference");
    const std::string_view ref = text.substr(i + 1, semi - i - 1);
    if (ref == "lt") out.push_back('<');
    else if (ref == "gt") out.push_back('>');
    else if (ref == "amp") out.push_back('&');
    else if (ref == "quot") out.push_back('"');
    else if (ref == "apos") out.push_back('\'');
    else if (ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty() || digits.size() > 8) malformed("bad character reference");
      std::uint32_t cp = 0;
      for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) malformed("bad character reference");
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
      }
      append_utf8(out, cp);
    } else {
      malformed("unknown entity &" + std::string(ref.substr(0, 32)) + ";");
    }
    i = semi;
  }
}

bool is_name_char(char c) {
  return c != '>' && c != '/' && c != '=' && !is_space(c) && c != '"' && c != '\'' && c != '<';
}

class LookScanner {
 public:
  explicit LookScanner(std::string_view xml) : xml_(xml) {}

  LookTable run() {
    while (at_ < xml_.size()) {
      const std::size_t lt = xml_.find('<', at_);
      text(xml_.substr(at_, (lt == std::string_view::npos ? xml_.size() : lt) - at_));
      if (lt == std::string_view::npos) break;
      at_ = lt;
      markup();
      if (done_) return std::move(table_);
    }
    if (!open_.empty()) malformed("<" + open_.back() + "> is not closed");
    throw Error("look: no LUT element with a size and data");
  }

 private:
  // Where the text goes: the LUT element's first two child elements, with
  // everything inside them.
  void text(std::string_view chars) {
    if (open_.empty()) {
      for (char c : chars)
        if (!is_space(c)) malformed("text outside the root element");
      return;
    }
    std::string unused;
    std::string* target = current_target();
    append_text(target ? *target : unused, chars);
  }

  std::string* current_target() {
    if (lut_depth_ == 0 || open_.size() <= lut_depth_) return nullptr;
    if (child_ == 1) return &table_.size;
    if (child_ == 2) return &table_.data;
    return nullptr;
  }

  std::size_t end_of(std::string_view terminator, const char* what) {
    const std::size_t end = xml_.find(terminator, at_);
    if (end == std::string_view::npos) malformed(std::string("unterminated ") + what);
    return end + terminator.size();
  }

  void markup() {
    const std::string_view rest = xml_.substr(at_);
    if (rest.substr(0, 4) == "<!--") {
      at_ = end_of("-->", "comment");
    } else if (rest.substr(0, 9) == "<![CDATA[") {
      const std::size_t end = end_of("]]>", "CDATA section");
      if (open_.empty()) malformed("CDATA outside the root element");
      if (std::string* target = current_target()) target->append(xml_.substr(at_ + 9, end - 3 - at_ - 9));
      at_ = end;
    } else if (rest.substr(0, 2) == "<?") {
      at_ = end_of("?>", "processing instruction");
    } else if (rest.substr(0, 2) == "<!") {
      declaration();
    } else if (rest.substr(0, 2) == "</") {
      close_tag();
    } else {
      open_tag();
    }
  }

  // <!DOCTYPE ...>, with an internal subset in brackets.
  void declaration() {
    int brackets = 0;
    for (std::size_t i = at_ + 2; i < xml_.size(); ++i) {
      const char c = xml_[i];
      if (c == '[') ++brackets;
      else if (c == ']') --brackets;
      else if (c == '>' && brackets <= 0) {
        at_ = i + 1;
        return;
      }
    }
    malformed("unterminated declaration");
  }

  std::string name_at(std::size_t& i) {
    const std::size_t start = i;
    while (i < xml_.size() && is_name_char(xml_[i])) ++i;
    if (i == start) malformed("a tag without a name");
    return std::string(xml_.substr(start, i - start));
  }

  void open_tag() {
    std::size_t i = at_ + 1;
    std::string name = name_at(i);
    bool empty = false;
    for (;;) {
      if (i >= xml_.size()) malformed("unterminated tag <" + name + ">");
      const char c = xml_[i];
      if (c == '"' || c == '\'') {
        const std::size_t close = xml_.find(c, i + 1);
        if (close == std::string_view::npos) malformed("unterminated attribute value");
        i = close + 1;
      } else if (c == '>') {
        ++i;
        break;
      } else if (c == '/' && i + 1 < xml_.size() && xml_[i + 1] == '>') {
        empty = true;
        i += 2;
        break;
      } else if (c == '<') {
        malformed("'<' inside tag <" + name + ">");
      } else {
        ++i;
      }
    }
    at_ = i;
    if (open_.empty() && had_root_) malformed("a second root element");
    had_root_ = true;
    if (lut_depth_ > 0 && open_.size() == lut_depth_) ++child_;
    open_.push_back(std::move(name));
    if (lut_depth_ == 0 && open_.back() == "LUT") lut_depth_ = open_.size();
    if (empty) close(open_.back());
  }

  void close_tag() {
    std::size_t i = at_ + 2;
    const std::string name = name_at(i);
    while (i < xml_.size() && is_space(xml_[i])) ++i;
    if (i >= xml_.size() || xml_[i] != '>') malformed("unterminated tag </" + name + ">");
    at_ = i + 1;
    close(name);
  }

  void close(const std::string& name) {
    if (open_.empty() || open_.back() != name) malformed("</" + name + "> does not close the open element");
    // The LUT element's second child is complete: nothing after it matters.
    if (lut_depth_ > 0 && open_.size() == lut_depth_ + 1 && child_ == 2) done_ = true;
    if (open_.size() == lut_depth_ && !done_) throw Error("look: no LUT element with a size and data");
    open_.pop_back();
  }

  std::string_view xml_;
  std::size_t at_ = 0;
  std::vector<std::string> open_;
  bool had_root_ = false;
  std::size_t lut_depth_ = 0;  // depth of the first LUT element, 0 before it
  int child_ = 0;              // child elements of LUT seen so far
  bool done_ = false;
  LookTable table_;
};

}  // namespace

LookTable read_look_xml(std::string_view xml) { return LookScanner(xml).run(); }

}  // namespace qv::presets
