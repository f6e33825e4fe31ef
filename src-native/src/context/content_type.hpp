#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quillavent_context {

// Recognises a file by its first bytes: WebAssembly, images, fonts, archives,
// audio, video, and text that begins like HTML, XML or a shell script. Nothing
// when the bytes say nothing.
std::optional<std::string> sniff_content_type(std::span<const std::uint8_t> bytes);

// The type by the extension after the last ".", "text/html" for anything else.
std::string content_type_for_extension(std::string_view path);

// What a served file is typed as: ".svg" always by name; otherwise the content
// first, and the name when the content gives nothing or plain text.
std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace quillavent_context
