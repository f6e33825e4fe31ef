#include "context/content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace quillavent_context {
namespace {

struct Signature {
  std::size_t offset;
  std::string_view magic;
  const char* type;
};

using namespace std::string_view_literals;

// Binary signatures, checked in order.
constexpr std::array kSignatures{
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    Signature{0, "II*\0"sv, "image/tiff"},
    Signature{0, "MM\0*"sv, "image/tiff"},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "\0\1\0\0\0"sv, "font/ttf"},
    Signature{0, "ttcf"sv, "font/collection"},
    Signature{0, "PK\3\4"sv, "application/zip"},
    Signature{0, "\x1f\x8b"sv, "application/gzip"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/flac"},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
    Signature{4, "ftyp"sv, "video/mp4"},
};

bool starts_with_at(std::span<const std::uint8_t> b, std::size_t off, std::string_view magic) {
  return b.size() >= off + magic.size() && std::memcmp(b.data() + off, magic.data(), magic.size()) == 0;
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

std::optional<std::string> sniff_text(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<std::size_t>(bytes.size(), 512));
  if (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  if (text.starts_with("#!")) return "application/x-sh";
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  if (starts_with_ci(text, "<?xml")) {
    return text.find("<svg") != std::string_view::npos ? "image/svg+xml" : "text/xml";
  }
  for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body", "<script", "<!--"}) {
    if (starts_with_ci(text, tag)) return "text/html";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> sniff_content_type(std::span<const std::uint8_t> bytes) {
  for (const Signature& s : kSignatures)
    if (starts_with_at(bytes, s.offset, s.magic)) return s.type;
  // "BM" alone is too common a text start; a bitmap also has zero reserved words.
  if (starts_with_at(bytes, 0, "BM") && bytes.size() >= 14 && bytes[6] == 0 && bytes[7] == 0 &&
      bytes[8] == 0 && bytes[9] == 0)
    return "image/bmp";
  if (starts_with_at(bytes, 0, "RIFF") && bytes.size() >= 12) {
    if (starts_with_at(bytes, 8, "WEBP")) return "image/webp";
    if (starts_with_at(bytes, 8, "WAVE")) return "audio/wav";
    if (starts_with_at(bytes, 8, "AVI ")) return "video/x-msvideo";
  }
  return sniff_text(bytes);
}

std::string content_type_for_extension(std::string_view path) {
  const auto dot = path.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
  struct Row {
    std::string_view ext;
    const char* type;
  };
  static constexpr std::array kTable{
      Row{"css", "text/css"},         Row{"less", "text/css"},
      Row{"sass", "text/css"},        Row{"styl", "text/css"},
      Row{"csv", "text/csv"},         Row{"html", "text/html"},
      Row{"ico", "image/vnd.microsoft.icon"}, Row{"js", "text/javascript"},
      Row{"mjs", "text/javascript"},  Row{"json", "application/json"},
      Row{"jsonld", "application/ld+json"}, Row{"mp4", "video/mp4"},
      Row{"bin", "application/octet-stream"}, Row{"rtf", "application/rtf"},
      Row{"svg", "image/svg+xml"},    Row{"txt", "text/plain"},
  };
  for (const Row& r : kTable)
    if (r.ext == ext) return r.type;
  return "text/html";
}

std::string content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
  if (!path.ends_with(".svg")) {
    if (auto sniffed = sniff_content_type(bytes); sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return content_type_for_extension(path);
}

}  // namespace quillavent_context
