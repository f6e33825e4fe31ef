// The page's half of the command channel's large path, loaded into the web
// process. The top frame of a page of the application's own origin gets one
// function, transfer(command, args, headers, body, callback): the call goes to
// the host as a user message (a body as a sealed memory file), and the answer
// comes back as its reply. Bytes arrive as a file descriptor, read to its end
// on a worker thread straight into the Uint8Array handed to the page, so the
// page's thread never waits and nothing is copied twice.
// Other frames, sandboxed plugin frames among them, never see the function.
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "shell/files.hpp"
#include "shell/shared_bytes.hpp"
#include "shell/transfer_protocol.hpp"

namespace {
using namespace quillavent_shell;

WebKitWebExtension* extension = nullptr;
std::string app_origin;

std::string origin_of(const char* uri) {
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  if (!parsed) return "null";
  std::string origin = "null";
  if (const char* host = g_uri_get_host(parsed); host && *host) {
    origin = std::string(g_uri_get_scheme(parsed)) + "://" + host;
    if (g_uri_get_port(parsed) != -1) origin += ":" + std::to_string(g_uri_get_port(parsed));
  }
  g_uri_unref(parsed);
  return origin;
}

// One call in flight: the page's callback, kept alive until it is called.
struct Pending {
  JSCValue* callback;
  explicit Pending(JSCValue* cb) : callback(JSC_VALUE(g_object_ref(cb))) {}
  ~Pending() { g_object_unref(callback); }

  // callback(error, kind, value): error is null on success.
  void answer(JSCValue* error, const char* kind, JSCValue* value) {
    JSCContext* ctx = jsc_value_get_context(callback);
    JSCValue* result = jsc_value_function_call(callback, JSC_TYPE_VALUE, error, G_TYPE_STRING, kind, JSC_TYPE_VALUE,
                                               value, G_TYPE_NONE);
    if (result) g_object_unref(result);
    jsc_context_clear_exception(ctx);
  }
  void fail(const std::string& text) {
    JSCContext* ctx = jsc_value_get_context(callback);
    JSCValue* error = jsc_value_new_string(ctx, text.c_str());
    JSCValue* none = jsc_value_new_null(ctx);
    answer(error, "", none);
    g_object_unref(none);
    g_object_unref(error);
  }
  void succeed(const char* kind, JSCValue* value) {
    JSCValue* none = jsc_value_new_null(jsc_value_get_context(callback));
    answer(none, kind, value);
    g_object_unref(none);
  }
};

// Reading one answer: into a typed array the script engine allocated (its
// memory cage refuses memory from elsewhere), sized by the descriptor; bytes
// beyond that size (a file that grew meanwhile) gather in a tail.
struct ReadJob {
  Pending* pending;
  std::string kind;
  UniqueFd fd;
  JSCValue* array = nullptr;
  guint8* data = nullptr;
  std::size_t capacity = 0;
  std::size_t got = 0;
  guint8* tail = nullptr;
  std::size_t tail_size = 0;
  int error = 0;
  ~ReadJob() {
    if (array) g_object_unref(array);
    g_free(tail);
    delete pending;
  }
};

// Reads into [buffer, buffer + capacity) from `got` on; answers false on a read error.
bool read_into(ReadJob& job, guint8* buffer, std::size_t capacity, std::size_t& got) {
  while (got < capacity) {
    const ssize_t n = ::read(job.fd.get(), buffer + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      job.error = errno;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

void read_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto& job = *static_cast<ReadJob*>(data);
  if (read_into(job, job.data, job.capacity, job.got) && job.got == job.capacity) {
    std::size_t room = 0;
    for (;;) {
      if (job.tail_size == room) {
        room = room ? room * 2 : 1 << 16;
        auto* grown = static_cast<guint8*>(g_try_realloc(job.tail, room));
        if (!grown) {
          job.error = ENOMEM;
          break;
        }
        job.tail = grown;
      }
      const std::size_t before = job.tail_size;
      if (!read_into(job, job.tail, room, job.tail_size) || job.tail_size == before) break;
    }
  }
  job.fd = UniqueFd();  // nothing stays open once the bytes are in
  g_task_return_boolean(task, TRUE);
}

JSCValue* new_byte_array(JSCValue* like, std::size_t size) {
  return jsc_value_new_typed_array(jsc_value_get_context(like), JSC_TYPED_ARRAY_UINT8, size);
}

void on_read(GObject*, GAsyncResult* result, gpointer) {
  auto& job = *static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result)));
  if (job.error) return job.pending->fail(os_error_text(job.error));
  if (job.got == job.capacity && job.tail_size == 0) return job.pending->succeed(job.kind.c_str(), job.array);
  // The file changed size while it was read: the answer is what was read, exactly.
  const std::size_t size = job.got + job.tail_size;
  JSCValue* exact = new_byte_array(job.array, size);
  auto* out = exact ? static_cast<guint8*>(jsc_value_typed_array_get_data(exact, nullptr)) : nullptr;
  if (!out && size > 0) {
    jsc_context_clear_exception(jsc_value_get_context(job.array));
    if (exact) g_object_unref(exact);
    return job.pending->fail(os_error_text(ENOMEM));
  }
  std::copy_n(job.data, job.got, out);
  std::copy_n(job.tail, job.tail_size, out + job.got);
  job.pending->succeed(job.kind.c_str(), exact);
  g_object_unref(exact);
}

void read_answer(Pending* pending, const char* kind, UniqueFd fd) {
  struct stat st {};
  const std::size_t size = ::fstat(fd.get(), &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  auto* job = new ReadJob{pending, kind, std::move(fd)};
  job->array = new_byte_array(pending->callback, size);
  job->data = job->array ? static_cast<guint8*>(jsc_value_typed_array_get_data(job->array, nullptr)) : nullptr;
  if (!job->data && size > 0) {
    jsc_context_clear_exception(jsc_value_get_context(pending->callback));
    job->pending->fail(os_error_text(ENOMEM));
    delete job;
    return;
  }
  job->capacity = size;
  GTask* task = g_task_new(nullptr, nullptr, on_read, nullptr);
  g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<ReadJob*>(p); });
  g_task_run_in_thread(task, read_in_thread);
  g_object_unref(task);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  GVariant* params = reply ? webkit_user_message_get_parameters(reply) : nullptr;
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kTransferReplyType))) {
    pending->fail(std::string("the command channel failed: ") + (error ? error->message : "no answer"));
    if (error) g_error_free(error);
    if (reply) g_object_unref(reply);
    delete pending;
    return;
  }
  const char *kind, *text;
  gboolean has_fd = FALSE;
  g_variant_get(params, "(&s&sb)", &kind, &text, &has_fd);
  GUnixFDList* fds = has_fd ? webkit_user_message_get_fd_list(reply) : nullptr;
  if (g_strcmp0(kind, "error") == 0) {
    pending->fail(text);
  } else if (!has_fd) {
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(pending->callback), text);
    pending->succeed(kind, value);
    g_object_unref(value);
  } else if (!fds || g_unix_fd_list_get_length(fds) < 1) {
    pending->fail("the command channel failed: the answer's bytes are missing");
  } else {
    read_answer(pending, kind, UniqueFd(g_unix_fd_list_get(fds, 0, nullptr)));
    g_object_unref(reply);
    return;
  }
  g_object_unref(reply);
  delete pending;
}

std::string text_of(JSCValue* v, const char* otherwise) {
  if (!jsc_value_is_string(v)) return otherwise;
  char* s = jsc_value_to_string(v);
  std::string out(s);
  g_free(s);
  return out;
}

// The body's bytes as the script holds them: a typed array's view, or a whole ArrayBuffer.
std::optional<ByteView> bytes_of(JSCValue* body) {
  gsize size = 0;
  if (jsc_value_is_typed_array(body)) {
    const auto* data = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(body, nullptr));
    size = jsc_value_typed_array_get_size(body);
    return ByteView(data, size);
  }
  if (jsc_value_is_array_buffer(body)) {
    const auto* data = static_cast<const std::uint8_t*>(jsc_value_array_buffer_get_data(body, &size));
    return ByteView(data, size);
  }
  return std::nullopt;
}

void transfer(JSCValue* command, JSCValue* args, JSCValue* headers, JSCValue* body, JSCValue* callback,
              gpointer page_id) {
  if (!jsc_value_is_function(callback) || !jsc_value_is_string(command)) return;
  auto* pending = new Pending(callback);
  WebKitWebPage* page = webkit_web_extension_get_page(extension, *static_cast<guint64*>(page_id));
  if (!page) {
    pending->fail("the command channel failed: the page is gone");
    delete pending;
    return;
  }
  GUnixFDList* fds = nullptr;
  const std::optional<ByteView> bytes = bytes_of(body);
  if (bytes) {
    // Copied now, on the page's thread: the script may change or give away its buffer once we return.
    auto [buffer, err] = SealedBuffer::copy_of(*bytes);
    auto [fd, seal_err] = buffer ? buffer->seal() : std::pair<UniqueFd, int>{UniqueFd(), err};
    if (!fd) {
      pending->fail(os_error_text(seal_err));
      delete pending;
      return;
    }
    int raw = fd.release();
    fds = g_unix_fd_list_new_from_array(&raw, 1);
  }
  // The origin of the document the page shows now, as the host checks it.
  const std::string origin = origin_of(webkit_web_page_get_uri(page));
  const std::string command_text = text_of(command, "");
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      kTransferMessage,
      g_variant_new(kTransferMessageType, command_text.c_str(), origin.c_str(), text_of(args, "{}").c_str(),
                    text_of(headers, "{}").c_str(), bytes.has_value()),
      fds);
  if (fds) g_object_unref(fds);
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, pending);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame) || origin_of(webkit_frame_get_uri(frame)) != app_origin) return;
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* fn = jsc_value_new_function(ctx, kTransferGlobal, G_CALLBACK(transfer), new guint64(webkit_web_page_get_id(page)),
                                        [](gpointer p) { delete static_cast<guint64*>(p); }, G_TYPE_NONE, 5,
                                        JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  jsc_context_set_value(ctx, kTransferGlobal, fn);
  g_object_unref(fn);
  g_object_unref(ctx);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* ext,
                                                                                const GVariant* data) {
  // Without the host's origin the extension offers nothing.
  if (!data || !g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING)) return;
  extension = ext;
  app_origin = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
