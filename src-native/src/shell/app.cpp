#include "shell/app.hpp"

#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "shell/file_assets.hpp"
#include "shell/files.hpp"
#include "shell/gtk_internal.hpp"

namespace quillavent_shell {

Builder::Builder() = default;
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Service> service) {
  log_.push_back("service:" + std::string(service->name()));
  services_.push_back(std::move(service));
  return *this;
}

Builder& Builder::on_menu_event(MenuHook hook) {
  log_.push_back("hook:menu");
  menu_hook_ = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowHook hook) {
  log_.push_back("hook:window");
  window_hook_ = std::move(hook);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  log_.push_back("hook:setup");
  setup_hook_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(Dispatcher dispatcher) {
  log_.push_back("dispatcher");
  dispatcher_ = std::move(dispatcher);
  return *this;
}

Builder& Builder::dialog_service(std::shared_ptr<DialogService> dialogs) {
  dialogs_ = std::move(dialogs);
  return *this;
}

Builder& Builder::headless() {
  headless_ = true;
  return *this;
}

std::unique_ptr<App> Builder::build(quillavent_context::AppContext context) {
  if (context.config.windows.empty()) throw std::runtime_error("the configuration has no window");
  if (!dispatcher_) throw std::runtime_error("no command dispatcher was registered");
  if (!headless_ && !gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
  return std::unique_ptr<App>(new App(std::move(*this), std::move(context)));
}

// A picked link allows what it points to as well: reads are checked again on
// the path they resolved to.
void FsScope::allow_file(std::filesystem::path p) {
  std::filesystem::path real = resolved_or_given(p.string());
  std::lock_guard lock(mutex_);
  files_.push_back(std::move(p).lexically_normal());
  files_.push_back(std::move(real).lexically_normal());
}

void FsScope::allow_directory(std::filesystem::path p) {
  std::filesystem::path real = resolved_or_given(p.string());
  std::lock_guard lock(mutex_);
  directories_.push_back(std::move(p).lexically_normal());
  directories_.push_back(std::move(real).lexically_normal());
}

bool FsScope::allows(const std::filesystem::path& p) const {
  const auto path = p.lexically_normal();
  std::lock_guard lock(mutex_);
  for (const auto& f : files_)
    if (f == path) return true;
  for (const auto& d : directories_) {
    auto [end, _] = std::mismatch(d.begin(), d.end(), path.begin(), path.end());
    if (end == d.end()) return true;
  }
  return false;
}

App::App(Builder&& b, quillavent_context::AppContext context)
    : context_(std::move(context)),
      state_(std::move(b.state_)),
      services_(std::move(b.services_)),
      menu_hook_(std::move(b.menu_hook_)),
      window_hook_(std::move(b.window_hook_)),
      setup_hook_(std::move(b.setup_hook_)),
      dispatcher_(std::move(b.dispatcher_)),
      runtime_(std::make_unique<TaskRuntime>()),
      dialogs_(std::move(b.dialogs_)),
      impl_(std::make_unique<Impl>()) {
  if (!dialogs_) dialogs_ = make_gtk_dialog_service(*this);
  for (auto& s : services_) s->setup(*this);
}

App::~App() = default;

std::filesystem::path App::app_data_dir() const {
  return quillavent_context::app_data_dir(context_.config.identifier);
}

Window* App::window(std::string_view label) {
  for (auto& w : impl_->windows)
    if (w->label() == label) return w.get();
  return nullptr;
}

std::vector<Window*> App::windows() {
  std::vector<Window*> out;
  for (auto& w : impl_->windows) out.push_back(w.get());
  return out;
}

Service* App::service(std::string_view name) {
  for (auto& s : services_)
    if (s->name() == name) return s.get();
  return nullptr;
}

namespace {

std::string event_script_text(const std::string& event, const std::string& payload_text) {
  // The page's registry may not exist yet (the page is still loading); then
  // nobody listens and the event is dropped, as for any event without listeners.
  return "window.__QUILLAVENT_INTERNALS__ && window.__QUILLAVENT_INTERNALS__.dispatchHostEvent(" +
         Json(event).dump(-1, ' ', false, Json::error_handler_t::replace) + ", " + payload_text + ");";
}

std::string event_script(const std::string& event, const Json& payload) {
  return event_script_text(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

void App::emit(std::string event, Json payload) {
  on_main_thread([this, event = std::move(event), payload = std::move(payload)] {
    const std::string script = event_script(event, payload);
    for (auto& w : impl_->windows) w->evaluate(script);
  });
}

bool App::emit_to(std::string_view label, std::string event, Json payload) {
  Window* w = window(label);
  if (!w || !w->can_deliver(event)) return false;
  w->evaluate(event_script(event, payload));
  return true;
}

std::optional<std::string> App::emit_to_checked(std::string_view label, const std::string& event, const Json& payload) {
  std::string text;
  try {
    text = payload.dump();
  } catch (const Json::exception& e) {
    return std::string(e.what());
  }
  Window* w = window(label);
  if (!w) return "webview window \"" + std::string(label) + "\" not found";
  w->evaluate(event_script_text(event, text));
  return std::nullopt;
}

void App::exit(int code) {
  on_main_thread([this, code] {
    impl_->exit_code = code;
    if (impl_->loop_running) gtk_main_quit();
  });
}

void App::on_main_thread(std::function<void()> fn) {
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void App::run(RunHook hook) {
  auto* ctx = webkit_web_context_new();
  impl_->web_context = ctx;
  register_schemes(*this, ctx);
  register_file_asset_scheme(*this, ctx);
  install_web_extension(ctx);
  if (automation_) enable_automation(*this, ctx);

  for (const auto& record : context_.config.windows) {
    if (!record.create_at_start) continue;
    auto w = std::make_unique<GtkShellWindow>(*this, record, ctx);
    auto* raw = w.get();
    impl_->windows.push_back(std::move(w));
    connect_transfers(*this, raw->web_view());
    raw->load(std::string(kAppOrigin) + "/" + std::string(record.start_page));
  }
  if (setup_hook_ && !setup_hook_(*this)) {
    std::fprintf(stderr, "Quillavent: the setup hook failed\n");
    std::abort();
  }
  RunEvent ready{RunEventKind::Ready};
  if (hook) hook(*this, ready);

  impl_->loop_running = true;
  gtk_main();
  impl_->loop_running = false;

  RunEvent exit_event{RunEventKind::Exit, impl_->exit_code};
  if (hook) hook(*this, exit_event);
  std::fflush(nullptr);
  // The web processes end with us; nothing of ours needs unwinding.
  _exit(exit_event.exit_code);
}

}  // namespace quillavent_shell
