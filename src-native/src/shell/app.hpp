#pragma once
// The window shell: the application builder, the running application handle and
// its one window. Only shell/ sees GTK and WebKit; everything here is plain C++.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "context/app_context.hpp"
#include "shell/dialogs.hpp"
#include "shell/invocation.hpp"
#include "shell/runtime.hpp"

namespace quillavent_shell {

class App;

// A window of the application with its web view.
class Window {
 public:
  virtual ~Window() = default;
  virtual App& app() = 0;
  virtual const std::string& label() const = 0;
  virtual std::string title() const = 0;
  virtual std::string url() const = 0;
  // Runs a script in the top frame of the page (GUI thread only).
  virtual void evaluate(const std::string& script) = 0;
  struct Size {
    int width, height;
  };
  struct Position {
    int x, y;
  };
  virtual Size inner_size() const = 0;  // physical pixels
  virtual Size outer_size() const = 0;
  virtual Position inner_position() const = 0;
  virtual Position outer_position() const = 0;
  virtual double scale_factor() const = 0;
  struct Flags {
    bool fullscreen, maximized, minimized, focused, decorated, resizable, maximizable, minimizable, closable,
        visible, enabled, always_on_top;
  };
  virtual Flags flags() const = 0;
  virtual void toggle_maximize() = 0;
  virtual void toggle_devtools() = 0;
  virtual void close() = 0;

  // The page's web process ended. From then on an event reaches the window only
  // once the page that replaces it listens for that event, so that nothing
  // waits on a page that is gone (a close request then closes the window).
  void page_ended() {
    page_ended_ = true;
    listened_since_.clear();
  }
  void page_listens(std::string event) {
    if (page_ended_) listened_since_.insert(std::move(event));
  }
  bool can_deliver(std::string_view event) const {
    return !page_ended_ || listened_since_.contains(std::string(event));
  }

 private:
  bool page_ended_ = false;
  std::set<std::string> listened_since_;
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Resized, Moved, Other };

struct WindowEvent {
  WindowEventKind kind = WindowEventKind::Other;
  // For CloseRequested: set by the hook to keep the window open.
  bool prevent_close = false;
};

enum class RunEventKind { Ready, ExitRequested, Exit };
struct RunEvent {
  RunEventKind kind;
  int exit_code = 0;
};

// A shell service the page may call through the command channel under
// "plugin:<name>|<operation>", subject to the capability.
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // Called on the GUI thread with a call the capability already allowed.
  virtual void handle(App& app, std::string_view operation, Invocation& call) = 0;
  // Called once when the application has been built.
  virtual void setup(App&) {}
};

using MenuHook = std::function<void(App&, const std::string& item_id)>;
using WindowHook = std::function<void(Window&, WindowEvent&)>;
using SetupHook = std::function<bool(App&)>;
using RunHook = std::function<void(App&, RunEvent&)>;
// Answers whether it handled the command; an unhandled one is refused with the
// not-found text.
using Dispatcher = std::function<bool(App&, Invocation&)>;

struct Registrations;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;

  template <class T>
  Builder& manage(std::string name, std::shared_ptr<T> value) {
    log_.push_back("state:" + name);
    state_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
    return *this;
  }
  Builder& plugin(std::unique_ptr<Service> service);
  Builder& on_menu_event(MenuHook hook);
  Builder& on_window_event(WindowHook hook);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(Dispatcher dispatcher);
  // Only for tests: a dialog service in place of GTK's, and no display.
  Builder& dialog_service(std::shared_ptr<DialogService> dialogs);
  Builder& headless();

  // Every registration in the order it was made: "state:<name>",
  // "service:<name>", "hook:menu", "hook:window", "hook:setup", "dispatcher".
  const std::vector<std::string>& registrations() const { return log_; }

  // Throws std::runtime_error describing what is missing or what failed.
  std::unique_ptr<App> build(quillavent_context::AppContext context);

 private:
  friend class App;
  std::vector<std::string> log_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  std::vector<std::unique_ptr<Service>> services_;
  MenuHook menu_hook_;
  WindowHook window_hook_;
  SetupHook setup_hook_;
  Dispatcher dispatcher_;
  std::shared_ptr<DialogService> dialogs_;
  bool headless_ = false;
};

// Paths the user picked or dropped, which the file-system service may reach for
// the rest of the run (a folder with everything below it).
class FsScope {
 public:
  void allow_file(std::filesystem::path p);
  void allow_directory(std::filesystem::path p);
  bool allows(const std::filesystem::path& p) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> files_;
  std::vector<std::filesystem::path> directories_;
};

class App {
 public:
  ~App();
  const quillavent_context::AppContext& context() const { return context_; }

  template <class T>
  T& state() {
    return *std::static_pointer_cast<T>(state_.at(std::type_index(typeid(T))));
  }

  std::filesystem::path app_data_dir() const;
  Window* window(std::string_view label);
  std::vector<Window*> windows();
  // Delivers a host event to every listener in every window. Any thread.
  void emit(std::string event, Json payload);
  // Delivers to the listeners of one window; false when there is no such
  // window, or its page is gone and nothing there listens for the event yet.
  bool emit_to(std::string_view label, std::string event, Json payload);
  // The same, answering why it could not: a payload with no JSON text (text
  // that is not UTF-8), or no such window.
  std::optional<std::string> emit_to_checked(std::string_view label, const std::string& event, const Json& payload);
  // Ends the event loop; the process exits with the code.
  void exit(int code);
  TaskRuntime& runtime() { return *runtime_; }
  DialogService& dialogs() { return *dialogs_; }
  FsScope& fs_scope() { return fs_scope_; }
  bool automation() const { return automation_; }
  void set_automation(bool on) { automation_ = on; }
  // Runs a function on the GUI thread (at once when already there).
  static void on_main_thread(std::function<void()> fn);

  // Runs the event loop: creates the windows of the configuration, calls the
  // setup hook, then loops until the application ends. Does not return.
  [[noreturn]] void run(RunHook hook);

  // Internal, for the shell's own pieces.
  struct Impl;
  Impl& impl() { return *impl_; }
  Service* service(std::string_view name);
  const Dispatcher& dispatcher() const { return dispatcher_; }
  const MenuHook& menu_hook() const { return menu_hook_; }
  const WindowHook& window_hook() const { return window_hook_; }

 private:
  friend class Builder;
  explicit App(Builder&& b, quillavent_context::AppContext context);
  quillavent_context::AppContext context_;
  std::map<std::type_index, std::shared_ptr<void>> state_;
  std::vector<std::unique_ptr<Service>> services_;
  MenuHook menu_hook_;
  WindowHook window_hook_;
  SetupHook setup_hook_;
  Dispatcher dispatcher_;
  std::unique_ptr<TaskRuntime> runtime_;
  std::shared_ptr<DialogService> dialogs_;
  FsScope fs_scope_;
  bool automation_ = false;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillavent_shell
