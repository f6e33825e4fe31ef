// The application scheme (page files from the asset table) and the command
// channel scheme (host commands and shell-service calls).
#include <cstring>
#include <optional>

#include "shell/asset_serving.hpp"
#include "shell/call_args.hpp"
#include "shell/channel.hpp"
#include "shell/files.hpp"
#include "shell/gtk_internal.hpp"

namespace quillavent_shell {
namespace {

// Hands the storage of a value to GLib without copying it.
template <class Owner>
GBytes* adopt_bytes(Owner value, ByteView (*view)(const Owner&)) {
  auto* owned = new Owner(std::move(value));
  const ByteView v = view(*owned);
  return g_bytes_new_with_free_func(v.data(), v.size(), [](gpointer p) { delete static_cast<Owner*>(p); }, owned);
}

GBytes* adopt_bytes(Bytes value) {
  return adopt_bytes<Bytes>(std::move(value), [](const Bytes& b) { return ByteView(b); });
}

// Takes the reference to `bytes`.
void finish(WebKitURISchemeRequest* request, int status, const std::string& type, GBytes* bytes,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  const gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page reads the type from the headers, not only from the response record.
  soup_message_headers_append(h, "Content-Type", type.c_str());
  for (const auto& [name, value] : headers) soup_message_headers_append(h, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, h);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace

Headers request_headers(WebKitURISchemeRequest* request) {
  Headers headers;
  SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request);
  if (!h) return headers;
  soup_message_headers_foreach(
      h, [](const char* name, const char* value, gpointer out) { static_cast<Headers*>(out)->add(name, value); },
      &headers);
  return headers;
}

namespace {

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  if (!from_own_document(request_headers(request))) {
    finish(request, 403, "text/plain", adopt_bytes(Bytes()), {});
    return;
  }
  AssetResponse r = serve_asset(app->context().assets.table(), webkit_uri_scheme_request_get_uri(request));
  finish(request, r.status, r.content_type, adopt_bytes(std::move(r.body)), {{"Access-Control-Allow-Origin", kAppOrigin}});
}

// The body, read no further than one byte past the limit: none when it is longer.
std::optional<Bytes> request_body(WebKitURISchemeRequest* request, std::size_t limit) {
  Bytes body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  std::uint8_t chunk[65536];
  for (;;) {
    const gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.insert(body.end(), chunk, chunk + n);
    if (body.size() > limit) break;
  }
  g_object_unref(stream);
  if (body.size() > limit) return std::nullopt;
  return body;
}

// Finishes a channel request on the GUI thread, whichever thread answers.
class SchemeReply final : public Reply {
 public:
  SchemeReply(WebKitURISchemeRequest* request, std::string allow_origin)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), allow_origin_(std::move(allow_origin)) {}
  ~SchemeReply() override { g_object_unref(request_); }

  void json(Json value) override { send(200, "application/json", dump(value)); }
  void bytes(Bytes value) override { send(200, "application/octet-stream", adopt_bytes(std::move(value))); }
  void error(std::string text) override { send(400, "application/json", dump(Json(text))); }
  void json_text(SealedBuffer text) override {
    auto [fd, err] = text.seal();
    if (err != 0) return error(os_error_text(err));
    auto [mapped, problem] = MappedBytes::map(std::move(fd));
    if (!mapped) return error(problem);
    send(200, "application/json",
         adopt_bytes<MappedBytes>(std::move(*mapped), [](const MappedBytes& m) { return m.view(); }));
  }

 private:
  static GBytes* dump(const Json& v) {
    const std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    return adopt_bytes(Bytes(s.begin(), s.end()));
  }
  void send(int status, std::string type, GBytes* body) {
    g_object_ref(request_);
    App::on_main_thread([request = request_, status, type = std::move(type), body, origin = allow_origin_]() {
      finish(request, status, type, body,
             {{"Access-Control-Allow-Origin", origin}, {"Access-Control-Expose-Headers", "Content-Type"}});
      g_object_unref(request);
    });
  }
  WebKitURISchemeRequest* request_;
  std::string allow_origin_;
};

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<App*>(data);
  Headers headers = request_headers(request);
  const std::string origin = headers.get("Origin").value_or("");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  const std::string command = percent_decode_lossy(path.empty() ? path : path.substr(1));

  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* view_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  std::string label;
  for (Window* w : app->windows())
    if (static_cast<GtkShellWindow*>(w)->web_view() == view) label = w->label();

  CallerInfo caller{origin, view_uri ? view_uri : "", label};
  // Refusals go back readable to whoever asked; answers only to our own origin.
  const bool local = is_local_content(caller);
  auto reply = std::make_shared<SchemeReply>(request, local ? std::string(kAppOrigin) : std::string("*"));

  const auto refuse = [&](std::string text) { Invocation(command, Json(nullptr), {}, reply).reject(std::move(text)); };
  if (method && std::strcmp(method, "POST") != 0) return refuse("commands are sent with POST");
  // The caller first: a refused one has its body never read, whatever its size.
  if (auto refusal = caller_refusal(*app, caller, command)) return refuse(std::move(*refusal));
  std::optional<Bytes> body = request_body(request, body_limit(command));
  if (!body) return refuse(body_refusal(command));
  const auto type = headers.get("Content-Type").value_or("");
  Invocation::Payload payload;
  std::string text;
  if (type.starts_with("application/octet-stream")) {
    payload = std::move(*body);
  } else {
    text.assign(body->begin(), body->end());
    body.reset();
    auto args = read_args(command, text);
    if (auto* refusal = std::get_if<std::string>(&args)) return refuse(std::move(*refusal));
    payload = std::move(std::get<Json>(args));
  }
  Invocation call(command, std::move(payload), std::move(headers), reply, std::move(text));
  route_call(*app, caller, call);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* app = static_cast<App*>(data);
  const auto& v = app->context().package.version;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context().config.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                      static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     auto* app = static_cast<App*>(data);
                     auto& windows = app->impl().windows;
                     return windows.empty() ? nullptr : windows.front()->web_view();
                   }),
                   app);
}

}  // namespace

void register_schemes(App& app, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_asset_request, &app, nullptr);
  webkit_web_context_register_uri_scheme(context, kIpcScheme, on_ipc_request, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {kAppScheme, kIpcScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

void enable_automation(App& app, WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
}

}  // namespace quillavent_shell
