#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "shell/shared_bytes.hpp"
#include "shell/types.hpp"

namespace quillavent_lib {

// A command's failure: the one text the page receives.
struct CommandError {
  std::string text;
};

// The decoded text, or "truncated percent-escape in path", "bad percent-escape
// %zz" or "path is not valid UTF-8".
std::variant<std::string, CommandError> percent_decode(std::string_view input);

// A percent-encoded request header as text: visible ASCII and tabs only
// ("failed to convert header to a str"), then one level of percent-decoding.
std::variant<std::string, CommandError> decode_header_value(std::string_view header);

// read_file_raw: the regular file is answered open, for the channel to read
// where the bytes are going, so they are read once; anything else is refused
// before it is opened for reading.
std::variant<quillavent_shell::UniqueFd, CommandError> read_file_raw(const std::string& path);
// read_file_bytes and read_file_base64 answer their JSON text, written straight
// from the bytes: a tree of one value per byte would take many times the file.
std::variant<quillavent_shell::SealedBuffer, CommandError> read_file_bytes(const std::string& path);
std::variant<quillavent_shell::SealedBuffer, CommandError> read_file_base64(const std::string& path);

// save_file's checks and write, from the raw header value (if any), whether the
// invocation carried a raw body, and the body. Empty on success, else the text.
std::optional<std::string> save_file(const std::optional<std::string>& path_header, bool has_raw_body,
                                     quillavent_shell::ByteView body);

// save_file with the header "X-Quillavent-Write": one replacement of a file
// written in parts, so that a large file never has to be whole in the page.
// "begin" starts it with the body as its first part and answers its number;
// "append N" adds the body; "commit N" adds the body and puts the file in
// place; "abort N" drops it. Every part names the same path, checked as
// save_file checks it; until the commit the old file is as it was, and a
// failed part ends the write. Writes under way live until committed, aborted
// or failed.
std::variant<std::optional<std::uint64_t>, CommandError> save_file_part(const std::optional<std::string>& path_header,
                                                                         const std::string& write_header,
                                                                         bool has_raw_body,
                                                                         quillavent_shell::ByteView body);

std::string base64_encode(quillavent_shell::ByteView bytes);

// UTF-8 as the standard defines it. NUL counts as a character (GLib's validator
// refuses it), so that "%00" decodes and then fails as a path.
bool valid_utf8(std::string_view s);

}  // namespace quillavent_lib
