// The page's half of the command channel's large path, loaded into the web
// process. The top frame of a page of the application's own origin gets one
// function, transfer(command, args, headers, body, callback): the call goes to
// the host as a user message (a body as a sealed memory file), and the answer
// comes back as its reply. Bytes arrive as a file descriptor, read to its end
// on a worker thread, so the page's thread never waits on the disk: a small
// answer straight into the Uint8Array handed to the page, a large one through
// small slots into an array the page can move or give back (see below).
// Other frames, sandboxed plugin frames among them, never see the function.
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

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

// Reads fd into [buffer, buffer + capacity) from `got` on, to the end of
// either; answers false, with the errno in `error`, on a read error.
bool read_into(int fd, guint8* buffer, std::size_t capacity, std::size_t& got, int& error) {
  while (got < capacity) {
    const ssize_t n = ::read(fd, buffer + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

JSCValue* new_byte_array(JSCValue* like, std::size_t size) {
  return jsc_value_new_typed_array(jsc_value_get_context(like), JSC_TYPED_ARRAY_UINT8, size);
}

guint8* data_of(JSCValue* array) {
  return array ? static_cast<guint8*>(jsc_value_typed_array_get_data(array, nullptr)) : nullptr;
}

// The file changed size while it was read: the answer is what was read,
// exactly, the bytes in `head` and then those in `tail`.
void answer_exact(Pending& pending, const std::string& kind, const guint8* head, std::size_t head_size,
                  const guint8* tail, std::size_t tail_size) {
  const std::size_t size = head_size + tail_size;
  JSCValue* exact = new_byte_array(pending.callback, size);
  guint8* out = data_of(exact);
  if (!out && size > 0) {
    jsc_context_clear_exception(jsc_value_get_context(pending.callback));
    if (exact) g_object_unref(exact);
    return pending.fail(os_error_text(ENOMEM));
  }
  std::copy_n(head, head_size, out);
  std::copy_n(tail, tail_size, out + head_size);
  pending.succeed(kind.c_str(), exact);
  g_object_unref(exact);
}

// A small answer: read on a worker thread straight into the typed array the
// page is given, sized by the descriptor; bytes beyond that size (a file that
// grew meanwhile) gather in a tail.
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

void read_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto& job = *static_cast<ReadJob*>(data);
  if (read_into(job.fd.get(), job.data, job.capacity, job.got, job.error) && job.got == job.capacity) {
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
      if (!read_into(job.fd.get(), job.tail, room, job.tail_size, job.error) || job.tail_size == before) break;
    }
  }
  job.fd = UniqueFd();  // nothing stays open once the bytes are in
  g_task_return_boolean(task, TRUE);
}

void on_read(GObject*, GAsyncResult* result, gpointer) {
  auto& job = *static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result)));
  if (job.error) return job.pending->fail(os_error_text(job.error));
  if (job.got == job.capacity && job.tail_size == 0) return job.pending->succeed(job.kind.c_str(), job.array);
  answer_exact(*job.pending, job.kind, job.data, job.got, job.tail, job.tail_size);
}

void read_whole(Pending* pending, const char* kind, UniqueFd fd, std::size_t size) {
  auto* job = new ReadJob{pending, kind, std::move(fd)};
  job->array = new_byte_array(pending->callback, size);
  job->data = data_of(job->array);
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

// A large answer. The script engine pins every buffer whose memory the C API
// has handed out: such a buffer can be neither moved to a worker nor given
// back early, so it stays until the page's next collection, however soon the
// page lets go of it (a picture's file, once decoded, for one). So a large
// answer goes into an array the C API never touches: a worker thread reads
// the file in pieces into a few small pinned slots, and the page's thread has
// the script engine copy each full slot into the answer. Every slot handed
// over costs a wake-up of each thread, which a busy machine can make wait for
// a time slice: slots grow with the answer, up to a bound on what stays pinned.
constexpr int kSlots = 4;
constexpr std::size_t kMinSlotBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxSlotBytes = std::size_t{8} << 20;
constexpr std::size_t kPiecewiseFrom = kSlots * kMinSlotBytes;

// A sixty-fourth of the answer, in whole MiB within those bounds.
std::size_t slot_bytes_for(std::size_t size) {
  const std::size_t mib = (size / 64 + kMinSlotBytes - 1) / kMinSlotBytes;
  return std::clamp(mib * kMinSlotBytes, kMinSlotBytes, kMaxSlotBytes);
}

struct PiecewiseRead {
  Pending* pending;
  guint64 page_id;
  std::string kind;
  UniqueFd fd;
  std::size_t capacity;
  std::size_t slot_bytes;
  JSCValue* answer = nullptr;  // `capacity` bytes, never pinned
  JSCValue* put = nullptr;     // (to, at, from, n): the script's copy of a slot
  JSCValue* slots[kSlots] = {};
  guint8* slot_data[kSlots] = {};

  // Shared with the reader thread, under `lock`.
  GMutex lock;
  GCond emptied;
  bool full[kSlots] = {};
  std::size_t filled[kSlots] = {};
  bool reader_done = false;
  bool cancelled = false;  // the page has its answer: read no further
  int error = 0;
  // Wake-ups the reader has asked of the page's thread and that have not run:
  // the job lives until the reader is done and none is left.
  int wakeups = 0;

  // The page's thread's own.
  int next = 0;
  std::size_t copied = 0;
  std::vector<guint8> tail;
  bool answered = false;

  PiecewiseRead(Pending* p, guint64 page, const char* k, UniqueFd f, std::size_t size)
      : pending(p), page_id(page), kind(k), fd(std::move(f)), capacity(size), slot_bytes(slot_bytes_for(size)) {
    g_mutex_init(&lock);
    g_cond_init(&emptied);
  }
  ~PiecewiseRead() {
    for (JSCValue* slot : slots)
      if (slot) g_object_unref(slot);
    if (answer) g_object_unref(answer);
    if (put) g_object_unref(put);
    g_cond_clear(&emptied);
    g_mutex_clear(&lock);
    delete pending;
  }
};

gboolean drain_slots(gpointer data);

gpointer read_pieces(gpointer data) {
  auto* job = static_cast<PiecewiseRead*>(data);
  for (int k = 0;; k = (k + 1) % kSlots) {
    g_mutex_lock(&job->lock);
    while (job->full[k]) g_cond_wait(&job->emptied, &job->lock);
    const bool stop = job->cancelled;
    g_mutex_unlock(&job->lock);
    std::size_t got = 0;
    int error = 0;
    const bool read = !stop && read_into(job->fd.get(), job->slot_data[k], job->slot_bytes, got, error);
    const bool last = !read || got < job->slot_bytes;
    g_mutex_lock(&job->lock);
    job->filled[k] = got;
    job->full[k] = got > 0;
    job->reader_done = last;
    job->error = error;
    ++job->wakeups;  // counted before it is asked for, so the job outlives it
    g_mutex_unlock(&job->lock);
    // Always queued, since the copy makes script calls, which only the page's
    // thread may. At the default priority: an idle one waits for the page's
    // thread to run out of work, which on a loaded machine it hardly does. A
    // slot's copy takes a few milliseconds at most, so the page's other work
    // (the answers to its other calls among it) still runs between two.
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_slots, job, nullptr);
    if (last) return nullptr;
  }
}

// The script engine runs a full collection only as the page allocates, and it
// does not act on its public hint that memory was let go (JSGarbageCollect)
// while the page is idle: four answers of 1 GiB let go by an idle page were
// all still held a minute later. So once large answers have stopped coming for
// a moment, the extension has the engine collect, with its synchronous
// collector where the library exports it (a few milliseconds for the editor).
constexpr guint kCollectAfterMs = 3000;
guint collect_source = 0;
guint64 collect_page = 0;

using Collector = void (*)(JSContextRef);

Collector full_collector() {
  static const Collector collector = [] {
    void* found = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
    return found ? reinterpret_cast<Collector>(found) : &JSGarbageCollect;
  }();
  return collector;
}

gboolean collect_now(gpointer) {
  collect_source = 0;
  WebKitWebPage* page = webkit_web_extension_get_page(extension, collect_page);
  // The C API's context of the page's script engine, which the JSC value API does not give.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = page ? webkit_web_page_get_main_frame(page) : nullptr;
  JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context) full_collector()(context);
  return G_SOURCE_REMOVE;
}

// Each large answer moves the collection on, so a run of reads costs one.
void collect_later(guint64 page_id) {
  collect_page = page_id;
  if (collect_source) g_source_remove(collect_source);
  collect_source = g_timeout_add(kCollectAfterMs, collect_now, nullptr);
}

void finish(PiecewiseRead& job, int error) {
  job.answered = true;
  job.fd = UniqueFd();
  collect_later(job.page_id);
  if (error) return job.pending->fail(os_error_text(error));
  if (job.copied == job.capacity && job.tail.empty()) return job.pending->succeed(job.kind.c_str(), job.answer);
  answer_exact(*job.pending, job.kind, data_of(job.answer), job.copied, job.tail.data(), job.tail.size());
}

// Copies the slots the reader has filled, in order, and answers once it is done.
gboolean drain_slots(gpointer data) {
  auto* job = static_cast<PiecewiseRead*>(data);
  JSCContext* ctx = jsc_value_get_context(job->pending->callback);
  for (;;) {
    g_mutex_lock(&job->lock);
    const bool full = job->full[job->next];
    const std::size_t n = job->filled[job->next];
    const bool done = job->reader_done;
    const int error = job->error;
    g_mutex_unlock(&job->lock);
    if (!full) {
      if (done && !job->answered) finish(*job, error);
      break;
    }
    if (!job->answered) {
      const std::size_t fits = std::min(n, job->capacity - job->copied);
      if (fits > 0) {
        JSCValue* r = jsc_value_function_call(job->put, JSC_TYPE_VALUE, job->answer, G_TYPE_DOUBLE,
                                              static_cast<double>(job->copied), JSC_TYPE_VALUE, job->slots[job->next],
                                              G_TYPE_DOUBLE, static_cast<double>(fits), G_TYPE_NONE);
        if (r) g_object_unref(r);
        if (jsc_context_get_exception(ctx)) {
          jsc_context_clear_exception(ctx);
          job->answered = true;
          job->pending->fail(os_error_text(ENOMEM));
        }
      }
      job->copied += fits;
      const guint8* rest = job->slot_data[job->next] + fits;
      job->tail.insert(job->tail.end(), rest, rest + (n - fits));
    }
    g_mutex_lock(&job->lock);
    job->full[job->next] = false;
    job->cancelled = job->answered;
    g_cond_signal(&job->emptied);
    g_mutex_unlock(&job->lock);
    job->next = (job->next + 1) % kSlots;
  }
  g_mutex_lock(&job->lock);
  const bool last = --job->wakeups == 0 && job->reader_done;
  g_mutex_unlock(&job->lock);
  if (last && job->answered) delete job;
  return G_SOURCE_REMOVE;
}

void read_piecewise(Pending* pending, guint64 page_id, const char* kind, UniqueFd fd, std::size_t size) {
  auto* job = new PiecewiseRead(pending, page_id, kind, std::move(fd), size);
  JSCContext* ctx = jsc_value_get_context(pending->callback);
  job->answer = new_byte_array(pending->callback, size);
  job->put = jsc_context_evaluate(ctx, "(to, at, from, n) => { to.set(n === from.length ? from : from.subarray(0, n), at); }", -1);
  bool ready = job->answer && job->put && jsc_value_is_function(job->put);
  for (int k = 0; ready && k < kSlots; ++k) {
    job->slots[k] = new_byte_array(pending->callback, job->slot_bytes);
    job->slot_data[k] = data_of(job->slots[k]);
    ready = job->slot_data[k] != nullptr;
  }
  if (!ready) {
    jsc_context_clear_exception(ctx);
    job->pending->fail(os_error_text(ENOMEM));
    delete job;
    return;
  }
  g_thread_unref(g_thread_new("qv-read", read_pieces, job));
}

void read_answer(Pending* pending, guint64 page_id, const char* kind, UniqueFd fd) {
  struct stat st {};
  const std::size_t size = ::fstat(fd.get(), &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  if (size >= kPiecewiseFrom) return read_piecewise(pending, page_id, kind, std::move(fd), size);
  read_whole(pending, kind, std::move(fd), size);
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
    read_answer(pending, webkit_web_page_get_id(WEBKIT_WEB_PAGE(source)), kind, UniqueFd(g_unix_fd_list_get(fds, 0, nullptr)));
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
