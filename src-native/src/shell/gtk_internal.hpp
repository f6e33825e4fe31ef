#pragma once
// GTK and WebKit types for the shell's own files; never included outside shell/.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"

namespace quillavent_shell {

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// Adds the rule that keeps every frame of a page, but not the page itself,
// from the application's page and file schemes, then calls `then` (also when
// the rule fails, with a line on standard error). The compiled rule is kept in
// `store_folder`.
void keep_frames_from_app_schemes(WebKitUserContentManager* manager, const std::filesystem::path& store_folder,
                                  std::function<void()> then);

// A scheme request's headers as the page sent them.
Headers request_headers(WebKitURISchemeRequest* request);

// The local content's origin: the application scheme's only host.
inline constexpr const char* kAppScheme = "quillavent";
inline constexpr const char* kIpcScheme = "qv-ipc";
inline constexpr const char* kAppOrigin = "quillavent://localhost";

class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(App& app, const quillavent_context::WindowRecord& record, WebKitWebContext* context);
  ~GtkShellWindow() override;

  App& app() override { return app_; }
  const std::string& label() const override { return label_; }
  std::string title() const override;
  std::string url() const override;
  void evaluate(const std::string& script) override;
  Size inner_size() const override;
  Size outer_size() const override;
  Position inner_position() const override;
  Position outer_position() const override;
  double scale_factor() const override;
  Flags flags() const override;
  void toggle_maximize() override;
  void toggle_devtools() override;
  void close() override;

  GtkWindow* gtk_window() const { return GTK_WINDOW(window_); }
  WebKitWebView* web_view() const { return view_; }
  void load(const std::string& uri);
  // Puts a menu bar above the web view, replacing any earlier one (null removes it).
  void set_menu_bar(GtkWidget* bar);

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  // A close request the page has not answered: after a while, or at the next
  // request once that while has passed, the host asks whether to quit anyway.
  void await_close_answer();
  void ask_quit_anyway();
  static void on_close_answered(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean on_close_unanswered(gpointer self);
  // The page is gone for good: the window says so in place of its last frame.
  void show_page_gone(const char* why);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time,
                           gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  void finish_drop(GdkDragContext* context, gint x, gint y, guint time);
  App& app_;
  std::string label_;
  bool maximizable_ = true;
  bool minimizable_ = true;
  bool closable_ = true;
  GtkWidget* window_ = nullptr;
  GtkWidget* column_ = nullptr;  // the menu bar, when there is one, above the web view
  GtkWidget* menu_bar_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // A drag offering a URI list is the host's, never the page's: its data is
  // asked for on entering, and only the drop itself opens the files.
  GObjectPtr<GdkDragContext> file_drag_;
  std::optional<std::vector<std::string>> file_drag_paths_;  // once arrived; may hold no local file
  struct PendingDrop {
    gint x = 0, y = 0;
    guint time = 0;
  };
  std::optional<PendingDrop> dropping_;  // dropped before its data arrived
  gint64 last_reload_ = 0;                // monotonic µs of the last reload after a crash; 0 for none
  gint64 close_unanswered_since_ = 0;     // monotonic µs of the close request the page still owes; 0 for none
  guint close_timer_ = 0;
  GObjectPtr<GCancellable> close_probe_{g_cancellable_new()};
  GtkWidget* quit_question_ = nullptr;    // the "quit anyway?" dialog while it is shown
};

struct App::Impl {
  WebKitWebContext* web_context = nullptr;
  std::vector<std::unique_ptr<GtkShellWindow>> windows;
  int exit_code = 0;
  bool loop_running = false;
};

// Registers the application scheme (page files) and the command channel scheme.
void register_schemes(App& app, WebKitWebContext* context);
// With automation allowed, answers WebDriver sessions with the main web view.
void enable_automation(App& app, WebKitWebContext* context);

// Points the web context at the page's web-process extension (the large path
// of the command channel), and answers the calls it sends from a view.
void install_web_extension(WebKitWebContext* context);
void connect_transfers(App& app, WebKitWebView* view);

std::shared_ptr<DialogService> make_gtk_dialog_service(App& app);

}  // namespace quillavent_shell
