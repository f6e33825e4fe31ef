#include "shell/file_assets.hpp"

#include "context/content_type.hpp"
#include "shell/asset_serving.hpp"
#include "shell/gtk_internal.hpp"
#include "shell/invocation.hpp"

namespace quillavent_shell {
namespace {

// The answer of a read that runs inline, caught where it is given.
class CapturedReply final : public Reply {
 public:
  std::optional<Bytes> got;
  std::string failure = "the read gave no answer";
  void json(Json) override { failure = "the read answered no bytes"; }
  void bytes(Bytes value) override { got = std::move(value); }
  void error(std::string text) override { failure = std::move(text); }
};

std::shared_ptr<CapturedReply> read_through(App& app, const std::string& path, bool plugin_file) {
  auto reply = std::make_shared<CapturedReply>();
  const Json args{{"path", path}};
  if (plugin_file) {
    Invocation call("read_plugin_file", args, {}, reply);
    if (!app.dispatcher() || !app.dispatcher()(app, call)) reply->failure = "no plugin files here";
  } else if (Service* fs = app.service("fs")) {
    Invocation call("plugin:fs|read_file", args, {}, reply);
    fs->handle(app, "read_file", call);
  }
  return reply;
}

void on_file_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* view_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  auto answer = from_own_document(request_headers(request))
                    ? serve_file_asset(*app, view_uri ? view_uri : "", webkit_uri_scheme_request_get_uri(request))
                    : std::string("not asked by the application's own document");
  if (auto* refused = std::get_if<std::string>(&answer)) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, refused->c_str());
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    return;
  }
  auto& file = std::get<FileAsset>(answer);
  auto* owned = new Bytes(std::move(file.bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<Bytes*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)), file.content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

std::variant<FileAsset, std::string> serve_file_asset(App& app, std::string_view view_uri, std::string_view uri) {
  if (!view_uri.starts_with(std::string(kAppOrigin) + "/")) return std::string("not the application's own content");
  std::string path = request_path(uri);
  if (!path.starts_with('/')) path.insert(0, "/");
  auto read = read_through(app, path, false);
  if (!read->got) {
    // A plugin's own files are readable through their own command; its refusal
    // says nothing the page needs, so the file-system one is answered.
    auto plugin = read_through(app, path, true);
    if (!plugin->got) return read->failure;
    read = plugin;
  }
  std::string type = quillavent_context::content_type_for(path, *read->got);
  return FileAsset{std::move(type), std::move(*read->got)};
}

void register_file_asset_scheme(App& app, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kFileAssetScheme, on_file_asset_request, &app, nullptr);
  // The page is a secure context; a scheme that is not secure would be mixed content there.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), kFileAssetScheme);
}

}  // namespace quillavent_shell
