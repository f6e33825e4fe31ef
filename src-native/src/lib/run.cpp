#include "lib/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "lib/dispatcher.hpp"
#include "lib/pending_open.hpp"
#include "native_menu/native_menu.hpp"
#include "shell/services.hpp"

namespace quillavent_lib {
namespace {

constexpr const char* kContextThread = "generated native context creation";
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void die(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

struct ContextJob {
  std::function<quillavent_context::AppContext()> build;
  std::optional<quillavent_context::AppContext> result;
};

}  // namespace

void handle_menu_event(quillavent_shell::App& app, const std::string& item_id) {
  handle_menu_activation(app, item_id);
}

void handle_window_event(quillavent_shell::Window& window, quillavent_shell::WindowEvent& event) {
  if (event.kind != quillavent_shell::WindowEventKind::CloseRequested) return;
  if (request_quit(window.app())) event.prevent_close = true;
}

bool setup_app(quillavent_shell::App& app) {
  queue_open_paths(app, open_paths_from_args());
  return true;
}

void handle_run_event(quillavent_shell::App&, quillavent_shell::RunEvent&) {}

void configure(quillavent_shell::Builder& b) {
  b.manage("PendingOpenFiles", std::make_shared<PendingOpenFiles>());
  b.plugin(quillavent_shell::make_store_service());
  b.plugin(quillavent_shell::make_opener_service());
  b.plugin(quillavent_shell::make_fs_service());
  b.plugin(quillavent_shell::make_dialog_service());
  b.plugin(quillavent_shell::make_clipboard_service());
  b.on_menu_event(handle_menu_event);
  b.on_window_event(handle_window_event);
  b.setup(setup_app);
  b.invoke_handler(dispatch_command);
}

quillavent_context::AppContext build_context_on_thread(std::function<quillavent_context::AppContext()> build) {
  ContextJob job{std::move(build), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  const int err = pthread_create(
      &thread, &attr,
      [](void* data) -> void* {
        auto* job = static_cast<ContextJob*>(data);
        pthread_setname_np(pthread_self(), "qv-context");
        try {
          job->result.emplace(job->build());
        } catch (const std::exception& e) {
          die(std::string("thread '") + kContextThread + "' failed: " + e.what());
        } catch (...) {
          die(std::string("thread '") + kContextThread + "' failed");
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (err != 0) die(std::string("unable to create thread with 8MiB stack: ") + std::strerror(err));
  pthread_join(thread, nullptr);
  return std::move(*job.result);
}

void run() {
  quillavent_shell::Builder builder;
  configure(builder);
  auto context = build_context_on_thread([] {
    auto table = quillavent_context::AssetTable::from_blob(quillavent_context::embedded_asset_blob());
    if (!table) throw std::runtime_error("the embedded asset table is damaged");
    return quillavent_context::build_context(std::move(*table));
  });
  std::unique_ptr<quillavent_shell::App> app;
  try {
    app = builder.build(std::move(context));
  } catch (const std::exception& e) {
    die(std::string("error while building Quillavent: ") + e.what());
  }
  for (const std::string& arg : process_args())
    if (arg == "--automation") app->set_automation(true);
  app->run(handle_run_event);
}

}  // namespace quillavent_lib
