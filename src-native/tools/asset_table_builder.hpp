#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quillavent_tools {

struct AssetFile {
  std::string key;  // "/" + path relative to the web root
  std::vector<std::uint8_t> bytes;
};

// Every regular file under the web root, keyed by its path, in path order,
// except the package file at its top, which is for node, not the page.
inline constexpr std::string_view kNodePackageFile = "/package.json";
std::vector<AssetFile> collect_web_root(const std::filesystem::path& root);

// "'sha256-" + Base64(SHA-256(text with CRLF turned into LF)) + "'".
std::string script_hash_source(const std::vector<std::uint8_t>& text);

// Compresses every file (Brotli, 22-bit window), finds a table key and the
// displacement pairs under which each key lands on its own index, and lays the
// whole table out as the blob the host embeds. Throws std::runtime_error when
// no key works (which would take a pathological input).
std::vector<std::uint8_t> build_asset_blob(const std::vector<AssetFile>& files, int quality = 9);

}  // namespace quillavent_tools
