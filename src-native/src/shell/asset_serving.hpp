#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/asset_table.hpp"
#include "shell/types.hpp"

namespace quillavent_shell {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::uint8_t> body;
};

// The request path as a table key: query and fragment dropped, scheme and host
// removed, one trailing "/" dropped, percent-escapes decoded (invalid UTF-8
// becomes U+FFFD), an empty path meaning "index.html". Answers the path without
// its leading "/", which is what the content type is taken from.
std::string request_path(std::string_view uri);

// Answers one page request from the table: the key, then key + ".html", then
// key + "/index.html", then "/index.html"; status 500 naming the path when even
// that is missing.
AssetResponse serve_asset(const quillavent_context::AssetTable& table, std::string_view uri);

// Whether a request for the application's files comes from the application's
// own document, as far as the request tells: an Origin or a Referer that names
// anything else is refused (a plugin's sandboxed frame sends "null" and
// "about:srcdoc"; the document itself sends its own address or nothing).
bool from_own_document(const Headers& headers);

// Percent-decoding for URLs: escapes decoded, malformed escapes kept as they
// stand, invalid UTF-8 replaced by U+FFFD.
std::string percent_decode_lossy(std::string_view in);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view in);

}  // namespace quillavent_shell
