#include "lib/file_commands.hpp"

#include <glib.h>

#include <algorithm>
#include <map>

#include "shell/files.hpp"

namespace quillavent_lib {
using quillavent_shell::Bytes;
using quillavent_shell::ByteView;
using quillavent_shell::Json;
using quillavent_shell::SealedBuffer;
using quillavent_shell::UniqueFd;

namespace {

constexpr const char* kNulText = "file name contained an unexpected NUL byte";

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::variant<Bytes, CommandError> read_checked(const std::string& path) {
  if (path.find('\0') != std::string::npos) return CommandError{kNulText};
  auto r = quillavent_shell::read_whole_file(path);
  if (auto* err = std::get_if<quillavent_shell::FileError>(&r)) return CommandError{err->text};
  return std::move(std::get<Bytes>(r));
}

// A sealed buffer of exactly `length` bytes filled by `write`.
template <class Write>
std::variant<SealedBuffer, CommandError> with_text_buffer(std::size_t length, Write write) {
  auto [buffer, err] = SealedBuffer::create(length);
  if (!buffer) return CommandError{quillavent_shell::os_error_text(err)};
  write(reinterpret_cast<char*>(buffer->data()));
  return std::move(*buffer);
}

}  // namespace

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = cp << 6 | (cc & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

std::variant<std::string, CommandError> percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    if (in.size() - i < 3) return CommandError{"truncated percent-escape in path"};
    const int hi = hex_digit(in[i + 1]), lo = hex_digit(in[i + 2]);
    if (hi < 0 || lo < 0) return CommandError{"bad percent-escape %" + std::string(in.substr(i + 1, 2))};
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  if (!valid_utf8(out)) return CommandError{"path is not valid UTF-8"};
  return out;
}

std::string base64_encode(ByteView bytes) {
  if (bytes.empty()) return {};
  gchar* text = g_base64_encode(bytes.data(), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

std::variant<UniqueFd, CommandError> read_file_raw(const std::string& path) {
  if (path.find('\0') != std::string::npos) return CommandError{kNulText};
  auto opened = quillavent_shell::open_regular_file(path);
  if (auto* err = std::get_if<quillavent_shell::FileError>(&opened)) return CommandError{err->text};
  return std::move(std::get<UniqueFd>(opened));
}

std::variant<SealedBuffer, CommandError> read_file_bytes(const std::string& path) {
  auto r = read_checked(path);
  if (auto* err = std::get_if<CommandError>(&r)) return *err;
  const Bytes& b = std::get<Bytes>(r);
  // The exact length first, so the text is written once into its final place.
  std::size_t length = 2 + (b.empty() ? 0 : b.size() - 1);
  for (std::uint8_t v : b) length += v >= 100 ? 3 : v >= 10 ? 2 : 1;
  return with_text_buffer(length, [&](char* out) {
    *out++ = '[';
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (i) *out++ = ',';
      const unsigned v = b[i];
      if (v >= 100) *out++ = static_cast<char>('0' + v / 100);
      if (v >= 10) *out++ = static_cast<char>('0' + v / 10 % 10);
      *out++ = static_cast<char>('0' + v % 10);
    }
    *out = ']';
  });
}

std::variant<SealedBuffer, CommandError> read_file_base64(const std::string& path) {
  auto r = read_checked(path);
  if (auto* err = std::get_if<CommandError>(&r)) return *err;
  const Bytes& b = std::get<Bytes>(r);
  return with_text_buffer(2 + 4 * ((b.size() + 2) / 3), [&](char* out) {
    *out++ = '"';
    // Whole groups of three encode without carry, so each piece's text is exact.
    constexpr std::size_t kPiece = 3 * 16384;
    char text[kPiece / 3 * 4 + 8];
    gint state = 0, save = 0;
    for (std::size_t at = 0; at < b.size(); at += kPiece) {
      const std::size_t n = std::min(kPiece, b.size() - at);
      gsize written = g_base64_encode_step(b.data() + at, n, FALSE, text, &state, &save);
      if (at + n == b.size()) written += g_base64_encode_close(FALSE, text + written, &state, &save);
      out = std::copy_n(text, written, out);
    }
    *out = '"';
  });
}

std::variant<std::string, CommandError> decode_header_value(std::string_view header) {
  for (unsigned char c : header)
    if (!(c == '\t' || (c >= 32 && c <= 126))) return CommandError{"failed to convert header to a str"};
  return percent_decode(header);
}

namespace {

// save_file's steps 1 to 4: the path the write goes to, or the failure.
std::variant<std::string, CommandError> save_path(const std::optional<std::string>& header, bool has_raw_body) {
  if (!header) return CommandError{"missing X-Quillavent-Path header"};
  auto decoded = decode_header_value(*header);
  if (std::holds_alternative<CommandError>(decoded)) return decoded;
  if (!has_raw_body) return CommandError{"save_file expects a binary invoke body (Uint8Array), not a JSON payload"};
  if (std::get<std::string>(decoded).find('\0') != std::string::npos) return CommandError{kNulText};
  return decoded;
}

// The writes in parts under way, by number. Commands run one at a time on the
// GUI thread, so nothing else touches them.
std::map<std::uint64_t, quillavent_shell::FileReplacement>& writes_under_way() {
  static std::map<std::uint64_t, quillavent_shell::FileReplacement> writes;
  return writes;
}

}  // namespace

std::optional<std::string> save_file(const std::optional<std::string>& header, bool has_raw_body,
                                     quillavent_shell::ByteView body) {
  auto path = save_path(header, has_raw_body);
  if (auto* err = std::get_if<CommandError>(&path)) return err->text;
  if (auto err = quillavent_shell::replace_file_contents(std::get<std::string>(path), body.data(), body.size()))
    return err->text;
  return std::nullopt;
}

std::variant<std::optional<std::uint64_t>, CommandError> save_file_part(const std::optional<std::string>& header,
                                                                         const std::string& write_header,
                                                                         bool has_raw_body,
                                                                         quillavent_shell::ByteView body) {
  auto checked = save_path(header, has_raw_body);
  if (auto* err = std::get_if<CommandError>(&checked)) return *err;
  const std::string& path = std::get<std::string>(checked);
  auto& writes = writes_under_way();
  const auto failed = [](const quillavent_shell::FileError& err) { return CommandError{err.text}; };
  if (write_header == "begin") {
    static std::uint64_t last = 0;
    auto begun = quillavent_shell::FileReplacement::begin(path);
    if (auto* err = std::get_if<quillavent_shell::FileError>(&begun)) return failed(*err);
    auto& replacement = std::get<quillavent_shell::FileReplacement>(begun);
    if (auto err = replacement.write(body.data(), body.size())) return failed(*err);
    writes.emplace(++last, std::move(replacement));
    return std::optional<std::uint64_t>(last);
  }
  const std::size_t space = write_header.find(' ');
  const std::string step = write_header.substr(0, space);
  const std::string number = space == std::string::npos ? "" : write_header.substr(space + 1);
  const bool known = step == "append" || step == "commit" || step == "abort";
  if (!known || number.empty() || number.size() > 19 || !std::all_of(number.begin(), number.end(), [](char c) {
        return c >= '0' && c <= '9';
      }))
    return CommandError{"bad X-Quillavent-Write header: " + write_header};
  const auto at = writes.find(std::stoull(number));
  if (at == writes.end()) return CommandError{"no write " + number + " is under way"};
  if (at->second.requested() != path) return CommandError{"write " + number + " is of another file"};
  auto node = writes.extract(at);
  if (step == "abort") return std::optional<std::uint64_t>();
  if (auto err = node.mapped().write(body.data(), body.size())) return failed(*err);
  if (step == "commit") {
    if (auto err = node.mapped().commit()) return failed(*err);
  } else {
    writes.insert(std::move(node));
  }
  return std::optional<std::uint64_t>();
}

}  // namespace quillavent_lib
