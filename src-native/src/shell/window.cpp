/*
 * Builds and runs one top-level GTK window around a WebKit view. The constructor applies a window
 * record's settings, injects the window label ahead of the bridge scripts, and connects the signal
 * handlers that the other methods react to. Getters report sizes and positions in device pixels by
 * multiplying GTK's logical values by the integer scale factor. When the window hook prevents a
 * close, a timed probe of the page starts, and a quit dialog appears if the page stays silent. A
 * crashed web process is reloaded once per settle period. Drags that offer files are taken over
 * from WebKit: their paths are granted to the file scope and sent to the page as an event.
 */
#include <cmath>
#include <cstdio>
#include <utility>

#include "shell/gtk_internal.hpp"

namespace quillavent_shell {
namespace {

// Sets a boolean property only when the object's class declares it, since g_object_set warns on a
// property the class lacks; settings this WebKit does not know are skipped quietly.
void set_if_present(GObject* object, const char* property, gboolean value) {
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(object), property))
    g_object_set(object, property, value, nullptr);
}

}  // namespace

GtkShellWindow::GtkShellWindow(App& app, const quillavent_context::WindowRecord& r, WebKitWebContext* context)
    : app_(app),
      label_(r.label),
      maximizable_(r.maximizable),
      minimizable_(r.minimizable),
      closable_(r.closable) {
  // The label assignment is prefixed to the first bridge script only and then cleared, so it runs
  // once and before any bridge code; with no bridge scripts nothing is injected at all, the label
  // included.
  WebKitUserContentManager* scripts = webkit_user_content_manager_new();
  // Top frame only: sandboxed plugin frames must not see the host bridge.
  std::string label_script = "window.__QUILLAVENT_WINDOW_LABEL__ = " + Json(label_).dump() + ";";
  for (const std::string& source : app.context().bridge_scripts) {
    const std::string text = label_script + "\n" + source;
    label_script.clear();
    WebKitUserScript* s = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(scripts, s);
    // The content manager keeps its own reference to the script, so the local one is released at
    // once.
    webkit_user_script_unref(s);
  }

  WebKitSettings* settings = webkit_settings_new();
  GObject* so = G_OBJECT(settings);
  set_if_present(so, "enable-webgl", TRUE);
  set_if_present(so, "enable-webaudio", TRUE);
  set_if_present(so, "enable-page-cache", TRUE);
  // Developer tools and scripting follow the record; the other features are switched on for every
  // window.
  set_if_present(so, "enable-developer-extras", r.developer_tools);
  set_if_present(so, "enable-javascript", !r.scripts_disabled);
  set_if_present(so, "javascript-can-access-clipboard", TRUE);
  // Under test automation the page's console lines go to standard output too.
  if (app.automation()) set_if_present(so, "enable-write-console-messages-to-stdout", TRUE);

  // The view is created with its context, scripts and settings in one call, and is marked as
  // automation-controlled exactly when the app runs under automation.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", scripts,
                                       "settings", settings, "is-controlled-by-automation", app.automation(),
                                       nullptr));
  // The view now holds its own references, so the local settings and content manager are dropped
  // here.
  g_object_unref(settings);
  g_object_unref(scripts);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, std::string(r.title).c_str());
  gtk_window_set_default_size(w, r.width, r.height);
  // Only the limits the record sets become hints: a minimum applies when either side is positive
  // (the other staying 0), and an unset maximum side becomes G_MAXINT, so max_width 800 with
  // max_height 0 caps the width at 800 and leaves the height free.
  GdkGeometry geometry{};
  int hints = 0;
  if (r.min_width > 0 || r.min_height > 0) {
    geometry.min_width = r.min_width;
    geometry.min_height = r.min_height;
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (r.max_width > 0 || r.max_height > 0) {
    geometry.max_width = r.max_width > 0 ? r.max_width : G_MAXINT;
    geometry.max_height = r.max_height > 0 ? r.max_height : G_MAXINT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  // With neither limit set, no hints call is made and GTK keeps its defaults.
  if (hints) gtk_window_set_geometry_hints(w, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  gtk_window_set_resizable(w, r.resizable);
  gtk_window_set_decorated(w, r.decorations);
  gtk_window_set_deletable(w, r.closable);
  gtk_window_set_keep_above(w, r.always_on_top);
  gtk_window_set_keep_below(w, r.always_below);
  gtk_window_set_skip_taskbar_hint(w, r.skip_taskbar);
  gtk_window_set_accept_focus(w, r.focusable);
  if (r.centered) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  if (r.all_workspaces) gtk_window_stick(w);

  const auto& icon = app.context().default_window_icon;
  // An empty pixel buffer means no icon is set on this window or as the default.
  if (!icon.rgba.empty()) {
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    // The bytes are read as 8-bit RGBA rows of width*4 bytes with no padding; for example, a
    // 32-pixel-wide icon takes 128 bytes per row. The same pixbuf also becomes the default for
    // windows created later.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                                  icon.width * 4);
    gtk_window_set_icon(w, pixbuf);
    gtk_window_set_default_icon(pixbuf);
    // The window and the default icon keep their own references, so both locals are released here.
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
  }

  // The view is packed at the end of the vertical box, so the menu bar and the crash notice, both
  // packed at the start, sit above it.
  column_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(column_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), column_);
  // Each handler gets this object as its data; the destructor disconnects by that same pointer.
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  // Drag handlers are connected only when the record asks for file drop events; otherwise every
  // drag goes straight to WebKit.
  if (r.file_drop_events) {
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);
    g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  }

  // Maximize and fullscreen are requested before the first show, so the window appears in that
  // state; a window that is not visible is never presented, even when focused is set.
  if (r.maximized) gtk_window_maximize(w);
  if (r.fullscreen) gtk_window_fullscreen(w);
  if (r.visible) {
    gtk_widget_show_all(window_);
    if (r.focused) gtk_window_present(w);
  }
}

// Cancelling the probe makes on_close_answered return without touching this object, and removing
// the timer keeps on_close_unanswered from running after this object is gone.
GtkShellWindow::~GtkShellWindow() {
  g_cancellable_cancel(close_probe_.get());
  if (close_timer_) g_source_remove(close_timer_);
  if (window_) {
    // Handlers are disconnected before destroying, so on_destroy does not run for an object being
    // torn down; window_ is already null when GTK destroyed the window first.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void GtkShellWindow::load(const std::string& uri) {
  // The page loads once the frame rule is in place, so none of its frames is
  // ever without it.
  auto* view = WEBKIT_WEB_VIEW(g_object_ref(view_));
  // The view is referenced above so it stays alive however long the rule takes; the callback drops
  // that reference once it has started the load. Rule files go in a folder named by the app
  // identifier under the user cache directory.
  const auto folder = std::filesystem::path(g_get_user_cache_dir()) / app_.context().config.identifier / "frame-rules";
  keep_frames_from_app_schemes(webkit_web_view_get_user_content_manager(view_), folder, [view, uri] {
    webkit_web_view_load_uri(view, uri.c_str());
    g_object_unref(view);
  });
}

// Destroying the old bar also removes it from the box, so passing null simply clears the bar; a
// new bar goes at the start of the column, above the view.
void GtkShellWindow::set_menu_bar(GtkWidget* bar) {
  if (menu_bar_) gtk_widget_destroy(menu_bar_);
  menu_bar_ = bar;
  if (!bar) return;
  gtk_box_pack_start(GTK_BOX(column_), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
}

// GTK can return null for a window without a title; callers get an empty string instead.
std::string GtkShellWindow::title() const {
  const char* t = gtk_window_get_title(GTK_WINDOW(window_));
  return t ? t : "";
}

// Null before anything has loaded, given back as an empty string.
std::string GtkShellWindow::url() const {
  const char* u = webkit_web_view_get_uri(view_);
  return u ? u : "";
}

// No callback is passed, so the script's result and any error it throws are dropped.
void GtkShellWindow::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

double GtkShellWindow::scale_factor() const { return gtk_widget_get_scale_factor(window_); }

// The allocation is in logical pixels and excludes the menu bar and frame; multiplying by the
// integer scale gives device pixels, for example 800x600 at scale 2 becomes 1600x1200.
Window::Size GtkShellWindow::inner_size() const {
  const int s = gtk_widget_get_scale_factor(window_);
  return {gtk_widget_get_allocated_width(GTK_WIDGET(view_)) * s, gtk_widget_get_allocated_height(GTK_WIDGET(view_)) * s};
}

// Frame extents include the decorations; before the window is realized there is no GdkWindow and
// the size is 0x0.
Window::Size GtkShellWindow::outer_size() const {
  const int s = gtk_widget_get_scale_factor(window_);
  GdkWindow* gw = gtk_widget_get_window(window_);
  if (!gw) return {0, 0};
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gw, &frame);
  return {frame.width * s, frame.height * s};
}

// The GdkWindow origin is the client area's top-left on screen; an unrealized window reports 0,0.
Window::Position GtkShellWindow::inner_position() const {
  const int s = gtk_widget_get_scale_factor(window_);
  GdkWindow* gw = gtk_widget_get_window(window_);
  int x = 0, y = 0;
  if (gw) gdk_window_get_origin(gw, &x, &y);
  return {x * s, y * s};
}

// Frame extents give the top-left corner including decorations, or 0,0 when the window is not
// realized.
Window::Position GtkShellWindow::outer_position() const {
  const int s = gtk_widget_get_scale_factor(window_);
  GdkWindow* gw = gtk_widget_get_window(window_);
  GdkRectangle frame{};
  if (gw) gdk_window_get_frame_extents(gw, &frame);
  return {frame.x * s, frame.y * s};
}

// The fields are positional, so their order must match the Flags declaration. Maximizable and
// minimizable come from the record alone, and closable needs both the record and the current
// deletable state. Without a GdkWindow every state bit reads as clear.
Window::Flags GtkShellWindow::flags() const {
  GtkWindow* w = GTK_WINDOW(window_);
  GdkWindow* gw = gtk_widget_get_window(window_);
  const GdkWindowState state = gw ? gdk_window_get_state(gw) : GdkWindowState{};
  return Flags{
      (state & GDK_WINDOW_STATE_FULLSCREEN) != 0,
      gtk_window_is_maximized(w) != FALSE,
      (state & GDK_WINDOW_STATE_ICONIFIED) != 0,
      gtk_window_is_active(w) != FALSE,
      gtk_window_get_decorated(w) != FALSE,
      gtk_window_get_resizable(w) != FALSE,
      maximizable_,
      minimizable_,
      closable_ && gtk_window_get_deletable(w),
      gtk_widget_get_visible(window_) != FALSE,
      gtk_widget_get_sensitive(window_) != FALSE,
      (state & GDK_WINDOW_STATE_ABOVE) != 0,
  };
}

void GtkShellWindow::toggle_maximize() {
  GtkWindow* w = GTK_WINDOW(window_);
  if (gtk_window_is_maximized(w))
    gtk_window_unmaximize(w);
  else
    gtk_window_maximize(w);
}

// The inspector counts as open when it is docked with a height or reported attached; in any other
// state it is shown.
void GtkShellWindow::toggle_devtools() {
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
  if (webkit_web_inspector_get_attached_height(inspector) > 0 || webkit_web_inspector_is_attached(inspector))
    webkit_web_inspector_close(inspector);
  else
    webkit_web_inspector_show(inspector);
}

// This goes through delete-event like a user's close, so the window hook can still prevent it.
void GtkShellWindow::close() { gtk_window_close(GTK_WINDOW(window_)); }

// Returning FALSE lets GTK destroy the window; TRUE keeps it open while the page is probed.
// Without a hook set, the close always goes through.
gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* me = static_cast<GtkShellWindow*>(self);
  WindowEvent event{WindowEventKind::CloseRequested};
  if (me->app_.window_hook()) me->app_.window_hook()(*me, event);
  if (!event.prevent_close) return FALSE;
  me->await_close_answer();
  return TRUE;
}

namespace {

// How long a close request may wait on the page before the host asks.
constexpr gint64 kCloseAnswerWait = 3 * G_USEC_PER_SEC;

}  // namespace

// There are three states. If a quit dialog is already up, it is raised again. If a probe is
// pending, the dialog opens at once when the first request is at least three seconds old, and
// otherwise the window keeps waiting. Otherwise a new probe starts.
void GtkShellWindow::await_close_answer() {
  if (quit_question_) {
    gtk_window_present(GTK_WINDOW(quit_question_));
    return;
  }
  if (close_unanswered_since_ != 0) {
    if (g_get_monotonic_time() - close_unanswered_since_ >= kCloseAnswerWait) ask_quit_anyway();
    return;
  }
  close_unanswered_since_ = g_get_monotonic_time();
  // The page runs scripts in the order they were sent, so once this one has
  // run, so has the quit request before it: the page has the request.
  webkit_web_view_evaluate_javascript(view_, "0", -1, nullptr, nullptr, close_probe_.get(), on_close_answered, this);
  // The wait is kept in microseconds and the timeout takes milliseconds: 3,000,000 / 1000 gives
  // 3000 ms.
  close_timer_ = g_timeout_add(static_cast<guint>(kCloseAnswerWait / 1000), on_close_unanswered, this);
}

// Runs when the probe script finishes, fails or is cancelled; the value returned is not used and
// is released.
void GtkShellWindow::on_close_answered(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
    g_object_unref(value);
  // Cancelled only when the window is being destroyed.
  const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error) g_error_free(error);
  if (cancelled) return;
  // An answer, or a page that ended: either way the host waits no longer.
  auto* me = static_cast<GtkShellWindow*>(self);
  me->close_unanswered_since_ = 0;
  // std::exchange zeroes the stored id before removal, so the destructor never removes a source
  // that is gone.
  if (me->close_timer_) g_source_remove(std::exchange(me->close_timer_, 0));
  // The page's own exit flow asks from here on.
  if (me->quit_question_) gtk_widget_destroy(me->quit_question_);
}

// Returning G_SOURCE_REMOVE ends the source, so the id is cleared first and the destructor will
// not remove it again; close_unanswered_since_ stays set so a late answer still dismisses the
// dialog.
gboolean GtkShellWindow::on_close_unanswered(gpointer self) {
  auto* me = static_cast<GtkShellWindow*>(self);
  me->close_timer_ = 0;
  me->ask_quit_anyway();
  return G_SOURCE_REMOVE;
}

// Only one dialog exists at a time. Either response destroys it, and the destroy handler clears
// quit_question_, so after Wait the next close request finds the probe still pending, older than
// three seconds, and asks again at once.
void GtkShellWindow::ask_quit_anyway() {
  if (quit_question_) return;
  GtkWidget* d = gtk_message_dialog_new(GTK_WINDOW(window_),
                                        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                        GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Quillavent is not responding");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(d), "Its page has not answered the request to close. Quit anyway? Changes not saved will be lost.");
  gtk_window_set_title(GTK_WINDOW(d), "Quit Quillavent?");
  gtk_dialog_add_buttons(GTK_DIALOG(d), "_Wait", GTK_RESPONSE_CANCEL, "_Quit", GTK_RESPONSE_ACCEPT, nullptr);
  // The user asked to close; Return confirms it.
  gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
  gtk_widget_grab_focus(gtk_dialog_get_widget_for_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT));
  // The captureless lambdas are turned into plain function pointers with + so G_CALLBACK can cast
  // them.
  g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer self) {
                     auto* me = static_cast<GtkShellWindow*>(self);
                     if (response == GTK_RESPONSE_ACCEPT) me->app_.exit(0);
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                   }),
                   this);
  g_signal_connect(d, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<GtkShellWindow*>(self)->quit_question_ = nullptr;
                   }),
                   this);
  quit_question_ = d;
  gtk_widget_show_all(d);
}

// The view is hidden, not destroyed, and a centered notice is packed above it; why completes the
// sentence, so "crashed" gives "Its page crashed again soon after it was restarted…".
void GtkShellWindow::show_page_gone(const char* why) {
  gtk_widget_hide(GTK_WIDGET(view_));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  GtkWidget* heading = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(heading), "<span size=\"x-large\" weight=\"bold\">Quillavent has stopped working</span>");
  const std::string text = std::string("Its page ") + why +
                           " again soon after it was restarted, so it was not restarted again.\n"
                           "Changes not saved are lost. Close this window to quit.";
  GtkWidget* body = gtk_label_new(text.c_str());
  gtk_label_set_justify(GTK_LABEL(body), GTK_JUSTIFY_CENTER);
  gtk_box_pack_start(GTK_BOX(box), heading, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), body, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column_), box, TRUE, TRUE, 0);
  gtk_widget_show_all(box);
}

// Each termination is first reported through page_ended, then either reloads the page or shows the
// notice.
void GtkShellWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                               gpointer self) {
  auto* me = static_cast<GtkShellWindow*>(self);
  me->page_ended();
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                    : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? "was ended"
                                                                      : "crashed";
  // One reload per crash: a page that ends again soon after is left ended, so
  // that a page which cannot live never loops.
  constexpr gint64 kSettle = 30 * G_USEC_PER_SEC;
  const gint64 now = g_get_monotonic_time();
  // For example, reloaded at 100 s and ended again at 120 s is 20 s later, under 30, so the notice
  // shows; ending at 140 s instead reloads again and restarts the clock. A last_reload_ of 0 means
  // there has been no reload yet.
  if (me->last_reload_ != 0 && now - me->last_reload_ < kSettle) {
    std::fprintf(stderr, "Quillavent: the page's web process %s again; the page is not reloaded\n", why);
    me->show_page_gone(why);
    return;
  }
  std::fprintf(stderr, "Quillavent: the page's web process %s; reloading the page\n", why);
  me->last_reload_ = now;
  webkit_web_view_reload(me->view_);
}

// window_ is nulled first, so the loop below and the destructor treat this window as gone.
void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* me = static_cast<GtkShellWindow*>(self);
  me->window_ = nullptr;
  WindowEvent event{WindowEventKind::Destroyed};
  if (me->app_.window_hook()) me->app_.window_hook()(*me, event);
  auto& windows = me->app_.impl().windows;
  bool any_left = false;
  // Other windows count only while their widget is alive; if none is, the application exits with
  // status 0.
  for (auto& w : windows)
    if (w.get() != me && w->window_) any_left = true;
  // With the last window gone the application ends.
  if (!any_left) me->app_.exit(0);
}

namespace {

// Returns the uri-list atom when the source lists it among its targets, else GDK_NONE.
GdkAtom uri_list_target(GdkDragContext* context) {
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return uri_list;
  return GDK_NONE;
}

}  // namespace

// A drag offering files is handled here and never reaches WebKit, so the page
// never sees the paths and the answer to the source does not wait on the web
// process: it is a copy at once, and a refusal once the list turns out to
// hold no local file.
gboolean GtkShellWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time,
                                        gpointer self) {
  auto* me = static_cast<GtkShellWindow*>(self);
  const GdkAtom target = uri_list_target(context);
  if (target == GDK_NONE) return FALSE;  // the page's own drag and drop
  // A new context drops the state of any earlier drag and asks for the data once; later motions of
  // the same drag only answer the status.
  if (me->file_drag_.get() != context) {
    me->file_drag_.reset(GDK_DRAG_CONTEXT(g_object_ref(context)));
    me->file_drag_paths_.reset();
    me->dropping_.reset();
    gtk_drag_get_data(widget, context, target, time);
  }
  // file_drag_paths_ stays an empty optional while the data is awaited, so only a received list
  // with no paths turns the answer into a refusal.
  const bool refused = me->file_drag_paths_ && me->file_drag_paths_->empty();
  gdk_drag_status(context, refused ? GdkDragAction(0) : GDK_ACTION_COPY, time);
  return TRUE;
}

void GtkShellWindow::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                                  guint, guint, gpointer self) {
  auto* me = static_cast<GtkShellWindow*>(self);
  // Stopping the emission keeps WebKit's own handler from receiving the file list.
  if (me->file_drag_.get() != context) return;  // data WebKit asked for
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u) {
      // g_filename_from_uri gives null for URIs that are not local files, so those entries are
      // dropped; a list with only such entries ends up empty and the drag is refused.
      GCharPtr path(g_filename_from_uri(*u, nullptr, nullptr));
      if (path) paths.emplace_back(path.get());
    }
    g_strfreev(uris);
  }
  me->file_drag_paths_ = std::move(paths);
  // A drop that came before the data is finished here; its values are copied because finish_drop
  // resets dropping_.
  if (me->dropping_) {
    const PendingDrop drop = *me->dropping_;
    me->finish_drop(context, drop.x, drop.y, drop.time);
  }
}

gboolean GtkShellWindow::on_drag_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time,
                                      gpointer self) {
  auto* me = static_cast<GtkShellWindow*>(self);
  // Returning TRUE claims the drop for this handler; FALSE, for any other context, leaves it to
  // WebKit.
  if (me->file_drag_.get() != context) return FALSE;
  if (me->file_drag_paths_)
    me->finish_drop(context, x, y, time);
  else
    me->dropping_ = PendingDrop{x, y, time};  // the list is on its way
  return TRUE;
}

void GtkShellWindow::finish_drop(GdkDragContext* context, gint x, gint y, guint time) {
  // All drag state is cleared first, so the next drag starts fresh whatever happens below.
  const std::vector<std::string> paths = std::move(file_drag_paths_).value_or(std::vector<std::string>{});
  file_drag_.reset();
  file_drag_paths_.reset();
  dropping_.reset();
  if (paths.empty()) {
    // An empty list reports failure to the drag source.
    gtk_drag_finish(context, FALSE, FALSE, time);
    return;
  }
  Json list = Json::array();
  for (const std::string& path : paths) {
    std::filesystem::path p(path);
    std::error_code ec;
    // Each path is granted to the file scope before the page hears of it; a directory grants the
    // whole folder, and a failed check (ec set) counts as a file.
    if (std::filesystem::is_directory(p, ec))
      app_.fs_scope().allow_directory(p);
    else
      app_.fs_scope().allow_file(p);
    list.push_back(path);
  }
  // Success without delete: the source keeps its files, as for a copy.
  gtk_drag_finish(context, TRUE, FALSE, time);
  // The drop point is in logical pixels and is scaled to device pixels like the size getters, so
  // (10, 20) at scale 2 is sent as (20, 40); the event goes only to this window's label.
  const int s = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
  app_.emit_to(label_, "quillavent://drag-drop", Json{{"paths", list}, {"position", {{"x", x * s}, {"y", y * s}}}});
}

}  // namespace quillavent_shell
