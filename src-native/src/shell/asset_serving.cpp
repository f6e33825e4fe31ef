#include "shell/asset_serving.hpp"

#include <glib.h>

#include "context/content_type.hpp"

namespace quillavent_shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool from_own_document(const Headers& headers) {
  constexpr std::string_view kOwn = "quillavent://localhost";
  if (auto origin = headers.get("Origin"); origin && *origin != kOwn) return false;
  if (auto referer = headers.get("Referer"); referer && !referer->starts_with(std::string(kOwn) + "/")) return false;
  return true;
}

std::string utf8_lossy(std::string_view in) {
  gchar* valid = g_utf8_make_valid(in.data(), static_cast<gssize>(in.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

std::string percent_decode_lossy(std::string_view in) {
  std::string raw;
  raw.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      const int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    raw.push_back(in[i]);
  }
  return utf8_lossy(raw);
}

std::string request_path(std::string_view uri) {
  if (const auto cut = uri.find_first_of("?#"); cut != std::string_view::npos) uri = uri.substr(0, cut);
  if (const auto scheme = uri.find("://"); scheme != std::string_view::npos) {
    uri.remove_prefix(scheme + 3);
    const auto slash = uri.find('/');
    uri = slash == std::string_view::npos ? std::string_view{} : uri.substr(slash);
  }
  if (uri.ends_with('/')) uri.remove_suffix(1);
  std::string path = percent_decode_lossy(uri);
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

AssetResponse serve_asset(const quillavent_context::AssetTable& table, std::string_view uri) {
  const std::string path = request_path(uri);
  const std::string key = "/" + path;
  std::string served = key;
  auto bytes = table.get(key);
  for (const std::string& fallback : {key + ".html", key + "/index.html", std::string("/index.html")}) {
    if (bytes) break;
    served = fallback;
    bytes = table.get(fallback);
  }
  AssetResponse r;
  if (!bytes) {
    r.status = 500;
    r.content_type = "text/plain";
    const std::string text = "asset not found: " + key;
    r.body.assign(text.begin(), text.end());
    return r;
  }
  if (served.ends_with(".html")) {
    const std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    bytes->assign(text.begin(), text.end());
  }
  r.content_type = quillavent_context::content_type_for(path, *bytes);
  r.body = std::move(*bytes);
  return r;
}

}  // namespace quillavent_shell
