#include "shell/transfer.hpp"

#include <gio/gunixfdlist.h>

#include <cstdio>
#include <filesystem>

#include "shell/call_args.hpp"
#include "shell/files.hpp"
#include "shell/gtk_internal.hpp"

namespace quillavent_shell {
namespace {

// JSON answers up to this size travel inside the reply itself.
constexpr std::size_t kInlineJson = 64 * 1024;

class TransferReply final : public Reply {
 public:
  explicit TransferReply(std::function<void(TransferAnswer)> send) : send_(std::move(send)) {}

  void json(Json value) override {
    std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() <= kInlineJson) return send_({"json", std::move(text), {}});
    auto [buffer, err] = SealedBuffer::copy_of(ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!buffer) return error(os_error_text(err));
    json_text(std::move(*buffer));
  }
  void bytes(Bytes value) override {
    auto [buffer, err] = SealedBuffer::copy_of(value);
    value = Bytes();
    if (!buffer) return error(os_error_text(err));
    sealed("bytes", std::move(*buffer));
  }
  void error(std::string text) override { send_({"error", std::move(text), {}}); }
  // The command's own descriptor goes on: the bytes are read once, by the page's side.
  void file(UniqueFd fd) override { send_({"bytes", {}, std::move(fd)}); }
  void json_text(SealedBuffer text) override { sealed("json", std::move(text)); }

 private:
  void sealed(const char* kind, SealedBuffer buffer) {
    auto [fd, err] = buffer.seal();
    if (err != 0) return error(os_error_text(err));
    send_({kind, {}, std::move(fd)});
  }
  std::function<void(TransferAnswer)> send_;
};

Headers parse_headers(const std::string& text) {
  Headers headers;
  const Json object = parse_args(text).value;
  if (!object.is_object()) return headers;
  for (const auto& [name, value] : object.items())
    if (value.is_string()) headers.add(name, value.get<std::string>());
  return headers;
}

// The GTK side: a user message from the page's extension, answered by replying to it.
gboolean on_transfer_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kTransferMessage) != 0) return FALSE;
  auto* app = static_cast<App*>(data);
  g_object_ref(message);
  auto send = [message](TransferAnswer answer) {
    auto boxed = std::make_shared<TransferAnswer>(std::move(answer));
    App::on_main_thread([message, boxed] {
      GUnixFDList* fds = nullptr;
      if (boxed->fd) {
        int fd = boxed->fd.release();
        fds = g_unix_fd_list_new_from_array(&fd, 1);
      }
      webkit_user_message_send_reply(
          message, webkit_user_message_new_with_fd_list(
                       kTransferReply, g_variant_new(kTransferReplyType, boxed->kind.c_str(), boxed->text.c_str(), fds != nullptr),
                       fds));
      if (fds) g_object_unref(fds);
      g_object_unref(message);
    });
  };

  GVariant* params = webkit_user_message_get_parameters(message);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kTransferMessageType))) {
    send({"error", "the command channel failed: a malformed call", {}});
    return TRUE;
  }
  const char *command, *origin, *args, *headers;
  gboolean has_body = FALSE;
  g_variant_get(params, "(&s&s&s&sb)", &command, &origin, &args, &headers, &has_body);
  TransferRequest request{command, args, headers, std::nullopt};
  if (has_body) {
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    request.body = UniqueFd(fds && g_unix_fd_list_get_length(fds) > 0 ? g_unix_fd_list_get(fds, 0, nullptr) : -1);
  }
  const char* view_uri = webkit_web_view_get_uri(view);
  std::string label;
  for (Window* w : app->windows())
    if (static_cast<GtkShellWindow*>(w)->web_view() == view) label = w->label();
  route_transfer(*app, CallerInfo{origin, view_uri ? view_uri : "", label}, std::move(request), std::move(send));
  return TRUE;
}

}  // namespace

void route_transfer(App& app, const CallerInfo& caller, TransferRequest request,
                    std::function<void(TransferAnswer)> send) {
  auto reply = std::make_shared<TransferReply>(std::move(send));
  // The caller first: a refused one has its body and arguments never looked at.
  if (auto refusal = caller_refusal(app, caller, request.command)) return reply->error(std::move(*refusal));
  Invocation::Payload payload = Json(nullptr);
  std::string text;
  if (request.body) {
    auto [mapped, problem] = MappedBytes::map(std::move(*request.body));
    if (!mapped) {
      reply->error("the command channel failed: " + problem);
      return;
    }
    if (mapped->view().size() > body_limit(request.command)) return reply->error(body_refusal(request.command));
    payload = std::make_shared<const MappedBytes>(std::move(*mapped));
  } else {
    text = std::move(request.args_json);
    auto args = read_args(request.command, text);
    if (auto* refusal = std::get_if<std::string>(&args)) return reply->error(std::move(*refusal));
    payload = std::move(std::get<Json>(args));
  }
  Invocation call(std::move(request.command), std::move(payload), parse_headers(request.headers_json), reply,
                  std::move(text));
  route_call(app, caller, call);
}

void install_web_extension(WebKitWebContext* context) {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto folder = exe.parent_path() / kWebExtensionFolder;
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    std::fprintf(stderr, "Quillavent: no web extension beside the executable; large files travel the slow way\n");
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  // The extension serves only pages of this origin.
  webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_new_string(kAppOrigin));
}

void connect_transfers(App& app, WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_transfer_message), &app);
}

}  // namespace quillavent_shell
