#pragma once
// The file scheme of convertFileSrc: qv-asset://localhost/<percent-encoded
// absolute path> answers the file's bytes when the page could read that file
// anyway (the file-system service's whole-file read and its scope, or a file
// of an installed plugin), and nothing else.
#include <string>
#include <string_view>
#include <variant>

#include "shell/app.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace quillavent_shell {

inline constexpr const char* kFileAssetScheme = "qv-asset";

struct FileAsset {
  std::string content_type;
  Bytes bytes;
};

// view_uri: the address the asking web view shows; only the application's own
// content is answered. A refusal answers its reason.
std::variant<FileAsset, std::string> serve_file_asset(App& app, std::string_view view_uri, std::string_view uri);

void register_file_asset_scheme(App& app, WebKitWebContext* context);

}  // namespace quillavent_shell
