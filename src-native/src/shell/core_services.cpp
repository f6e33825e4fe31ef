// The shell's own services: application and window queries, events, paths,
// web views, and images with their resource handles.
#include <glib.h>

#include <atomic>
#include <map>
#include <mutex>

#include "shell/call_args.hpp"
#include "shell/channel.hpp"
#include "shell/files.hpp"
#include "shell/gtk_internal.hpp"
#include "shell/resources.hpp"

namespace quillavent_shell {
namespace {

// Empty for missing keys, values that are not strings, and arguments that are not an object, so
// callers read a wrong type as an empty text.
std::string text_arg(const Json& args, const char* key) {
  return args.is_object() && args.contains(key) && args[key].is_string() ? args[key].get<std::string>() : "";
}

Json size_json(Window::Size s) { return {{"width", s.width}, {"height", s.height}}; }
Json position_json(Window::Position p) { return {{"x", p.x}, {"y", p.y}}; }

// Scales GDK's monitor geometry by the window's integer scale to give device pixels: a 1920 x 1080
// monitor at scale 2 reports 3840 x 2160. A null monitor gives JSON null.
Json monitor_json(GdkMonitor* m, int scale) {
  if (!m) return nullptr;
  GdkRectangle r{};
  gdk_monitor_get_geometry(m, &r);
  const char* model = gdk_monitor_get_model(m);
  return {{"name", model ? Json(model) : Json(nullptr)},
          {"position", {{"x", r.x * scale}, {"y", r.y * scale}}},
          {"size", {{"width", r.width * scale}, {"height", r.height * scale}}},
          {"scaleFactor", gdk_monitor_get_scale_factor(m)}};
}

// AppData and AppLocalData share one directory, and Font lies under the user data folder. An
// unknown name gives nullopt, which the caller rejects.
std::optional<std::string> base_directory(std::string_view name, App& app) {
  if (name == "AppData" || name == "AppLocalData") return app.app_data_dir().string();
  if (name == "Home") return g_get_home_dir();
  if (name == "Data" || name == "LocalData") return g_get_user_data_dir();
  if (name == "Config") return g_get_user_config_dir();
  if (name == "Cache") return g_get_user_cache_dir();
  if (name == "Temp") return g_get_tmp_dir();
  if (name == "Font") return (std::filesystem::path(g_get_user_data_dir()) / "fonts").string();
  const std::pair<std::string_view, GUserDirectory> special[] = {
      {"Desktop", G_USER_DIRECTORY_DESKTOP},   {"Document", G_USER_DIRECTORY_DOCUMENTS},
      {"Download", G_USER_DIRECTORY_DOWNLOAD}, {"Picture", G_USER_DIRECTORY_PICTURES},
      {"Audio", G_USER_DIRECTORY_MUSIC},       {"Video", G_USER_DIRECTORY_VIDEOS},
  };
  for (const auto& [n, dir] : special)
    if (name == n) {
      // GLib returns null when the user has no such folder configured.
      const char* p = g_get_user_special_dir(dir);
      return p ? std::optional<std::string>(p) : std::nullopt;
    }
  return std::nullopt;
}

// Shared by app register_listener and event listen. Ids start at 1, only increase, and are atomic
// so concurrent callers never get the same one.
std::atomic<int> next_listener{1};

// Answers false for an unknown operation, so the caller reports it as unsupported.
bool handle_image(App& app, std::string_view op, Invocation& call) {
  const Json& a = call.args();
  // A missing rid reads as 0.
  auto rid = [&]() { return member_or(a, "rid", 0); };
  if (op == "new") {
    // Throws ArgError for a bad size or a wrong byte count; route_call turns that into the
    // rejection.
    const RgbaImage image = read_rgba_image(call);
    const int w = image.width, h = image.height;
    // gdk_pixbuf_new returns null when it cannot allocate the pixels.
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
    if (!p) {
      call.reject("not enough memory for a " + std::to_string(w) + " x " + std::to_string(h) + " image");
      return true;
    }
    guchar* px = gdk_pixbuf_get_pixels(p);
    const int stride = gdk_pixbuf_get_rowstride(p);
    // Copied row by row because a pixbuf row may be padded out to its rowstride, while the source
    // rows are packed at w * 4 bytes.
    for (int y = 0; y < h; ++y)
      std::copy_n(image.rgba.data() + static_cast<std::size_t>(y) * w * 4, static_cast<std::size_t>(w) * 4,
                  px + static_cast<std::size_t>(y) * stride);
    call.resolve(resources().add(share_pixbuf(p)));
  } else if (op == "from_bytes" || op == "from_path") {
    Bytes bytes;
    if (op == "from_path") {
      const std::string path = text_arg(a, "path");
      // The path is checked as given here, then again after links resolve inside
      // read_allowed_file.
      if (!app.fs_scope().allows(path)) {
        call.reject("forbidden path: " + path);
        return true;
      }
      // Read through the one non-blocking open, so a picked FIFO cannot hang
      // the window, and only what that open reached, links resolved.
      auto read = read_allowed_file(path, [&](const std::string& real) { return app.fs_scope().allows(real); });
      if (std::holds_alternative<Forbidden>(read)) {
        call.reject("forbidden path: " + path);
        return true;
      }
      if (auto* err = std::get_if<FileError>(&read)) {
        call.reject("cannot read the image " + path + ": " + err->text);
        return true;
      }
      bytes = std::move(std::get<Bytes>(read));
    } else {
      for (const Json& v : a["bytes"]) bytes.push_back(static_cast<std::uint8_t>(v.get<int>()));
    }
    GError* error = nullptr;
    // The stream reads the vector in place with no destroy function, so `bytes` must outlive it;
    // the unref below comes before `bytes` leaves scope.
    GInputStream* s = g_memory_input_stream_new_from_data(bytes.data(), static_cast<gssize>(bytes.size()), nullptr);
    GdkPixbuf* p = gdk_pixbuf_new_from_stream(s, nullptr, &error);
    g_object_unref(s);
    if (!p) {
      call.reject(std::string("cannot decode the image: ") + (error ? error->message : "unknown format"));
      g_clear_error(&error);
      return true;
    }
    // Forces four channels so that the "rgba" operation can copy w * 4 bytes per row. add_alpha
    // returns a new pixbuf, so the alpha-less original is released.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(p) ? p : gdk_pixbuf_add_alpha(p, FALSE, 0, 0, 0);
    if (rgba != p) g_object_unref(p);
    call.resolve(resources().add(share_pixbuf(rgba)));
  } else if (op == "rgba" || op == "size") {
    const auto held = resources().get<GdkPixbuf>(rid());
    GdkPixbuf* p = held.get();
    // Rejected when the handle names no image.
    if (!p) {
      call.reject("no image with that handle");
      return true;
    }
    const int w = gdk_pixbuf_get_width(p), h = gdk_pixbuf_get_height(p);
    if (op == "size") {
      call.resolve({{"width", w}, {"height", h}});
      return true;
    }
    Bytes out;
    out.reserve(static_cast<std::size_t>(w) * h * 4);
    const guchar* px = gdk_pixbuf_read_pixels(p);
    const int stride = gdk_pixbuf_get_rowstride(p);
    // Each row is copied without its padding, giving a packed w x h x 4 result.
    for (int y = 0; y < h; ++y) out.insert(out.end(), px + y * stride, px + y * stride + w * 4);
    call.resolve_bytes(std::move(out));
  } else {
    return false;
  }
  return true;
}

}  // namespace

ResourceTable& resources() {
  static ResourceTable table;
  return table;
}

// Dispatches by service, then by operation. Answers false for any pair it does not own, which
// route_call reports as not supported.
bool handle_core_service(App& app, std::string_view service, std::string_view op, Invocation& call) {
  const Json& a = call.args();
  const auto& ctx = app.context();
  if (service == "app") {
    // version and shell_version both answer the package version.
    if (op == "name") call.resolve(ctx.package.name);
    else if (op == "version") call.resolve(ctx.package.version.to_string());
    else if (op == "identifier") call.resolve(ctx.config.identifier);
    else if (op == "shell_version") call.resolve(ctx.package.version.to_string());
    else if (op == "bundle_type") call.resolve(nullptr);
    else if (op == "supports_multiple_windows") call.resolve(true);
    else if (op == "register_listener") call.resolve(next_listener++);
    else if (op == "remove_listener") call.resolve(nullptr);
    else return false;
    return true;
  }
  if (service == "event") {
    if (op == "listen") {
      // The event is registered on the target window only when that window exists, but an id is
      // issued either way.
      if (Window* w = app.window(text_arg(a, "target"))) w->page_listens(text_arg(a, "event"));
      call.resolve(next_listener++);
    } else if (op == "unlisten") {
      call.resolve(nullptr);
    } else if (op == "emit" || op == "emit_to") {
      const std::string event = text_arg(a, "event");
      if (event.empty()) {
        call.reject("missing event name");
        return true;
      }
      // A missing payload is sent as null.
      const Json payload = a.contains("payload") ? a["payload"] : Json(nullptr);
      // emit goes to every window. emit_to is rejected only when it fails and no window has that
      // label at all.
      if (op == "emit") {
        app.emit(event, payload);
      } else if (!app.emit_to(text_arg(a, "target"), event, payload) && !app.window(text_arg(a, "target"))) {
        // A window whose page cannot take the event now drops it, as for an event nobody listens for.
        call.reject("no window labelled " + text_arg(a, "target"));
        return true;
      }
      call.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }
  if (service == "path") {
    namespace fs = std::filesystem;
    // Only string elements of "paths" are kept; others are silently skipped.
    auto paths = [&]() {
      std::vector<std::string> out;
      if (a.contains("paths") && a["paths"].is_array())
        for (const Json& p : a["paths"])
          if (p.is_string()) out.push_back(p);
      return out;
    };
    const fs::path path(text_arg(a, "path"));
    if (op == "resolve_directory") {
      const auto base = base_directory(text_arg(a, "directory"), app);
      if (!base) {
        call.reject("unknown base folder " + text_arg(a, "directory"));
        return true;
      }
      const std::string rest = text_arg(a, "path");
      // An empty rest gives the base folder itself; otherwise the join is normalized, so "a/../b"
      // under Home gives Home's path followed by "/b".
      call.resolve(rest.empty() ? *base : (fs::path(*base) / rest).lexically_normal().string());
    } else if (op == "resolve") {
      // Starts from the process's working directory, and each part is appended with /=, so an
      // absolute part replaces what came before it.
      fs::path p = fs::current_path();
      for (const auto& part : paths()) p /= part;
      call.resolve(p.lexically_normal().string());
    } else if (op == "normalize") {
      call.resolve(path.lexically_normal().string());
    } else if (op == "join") {
      fs::path p;
      for (const auto& part : paths()) p /= part;
      call.resolve(p.lexically_normal().string());
    } else if (op == "dirname") {
      call.resolve(path.parent_path().string());
    } else if (op == "extname") {
      const std::string ext = path.extension().string();
      // extension() includes the dot, which is dropped: "a.tar.gz" gives "gz", and ".bashrc" gives
      // an empty text because the standard treats a leading dot as part of the stem.
      call.resolve(ext.empty() ? ext : ext.substr(1));
    } else if (op == "basename") {
      std::string name = path.filename().string();
      const std::string ext = text_arg(a, "ext");
      // The suffix is cut only when the name ends with it: "x.md" with ".md" gives "x".
      if (!ext.empty() && name.ends_with(ext)) name.resize(name.size() - ext.size());
      call.resolve(name);
    } else if (op == "is_absolute") {
      call.resolve(path.is_absolute());
    } else {
      return false;
    }
    return true;
  }
  if (service == "window" || service == "webview") {
    // Without a string "label", the capability's window is used.
    Window* w = app.window(a.is_object() && a.contains("label") && a["label"].is_string() ? a["label"].get<std::string>()
                                                                                           : ctx.capability.window);
    // The listing operations are answered before the window check, so they work even when the
    // label matches nothing.
    if (op == "get_all_windows" || op == "get_all_webviews") {
      Json labels = Json::array();
      for (Window* each : app.windows()) labels.push_back(each->label());
      call.resolve(labels);
      return true;
    }
    if (!w) {
      call.reject("window not found");
      return true;
    }
    const Window::Flags f = w->flags();
    auto* gtk = static_cast<GtkShellWindow*>(w);
    GdkDisplay* display = gdk_display_get_default();
    // A fractional scale is truncated toward zero.
    const int scale = static_cast<int>(w->scale_factor());
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(gtk->gtk_window()));
    if (op == "title") call.resolve(w->title());
    else if (op == "theme") call.resolve(nullptr);
    else if (op == "scale_factor") call.resolve(w->scale_factor());
    else if (op == "inner_position") call.resolve(position_json(w->inner_position()));
    else if (op == "outer_position") call.resolve(position_json(w->outer_position()));
    else if (op == "inner_size" || op == "webview_size") call.resolve(size_json(w->inner_size()));
    else if (op == "outer_size") call.resolve(size_json(w->outer_size()));
    else if (op == "webview_position") call.resolve(position_json({0, 0}));
    else if (op == "cursor_position") {
      int x = 0, y = 0;
      GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
      // GDK reports the pointer in logical pixels; the result is scaled to device pixels like the
      // monitor geometry.
      if (seat) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
      call.resolve(position_json({x * scale, y * scale}));
    } else if (op == "current_monitor") {
      call.resolve(display && gdk ? monitor_json(gdk_display_get_monitor_at_window(display, gdk), scale) : Json(nullptr));
    } else if (op == "primary_monitor") {
      call.resolve(display ? monitor_json(gdk_display_get_primary_monitor(display), scale) : Json(nullptr));
    } else if (op == "available_monitors") {
      Json all = Json::array();
      for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i)
        all.push_back(monitor_json(gdk_display_get_monitor(display, i), scale));
      call.resolve(all);
    } else if (op == "monitor_from_point") {
      // The point arrives in device pixels and is divided by the scale to find the monitor, whose
      // geometry is then scaled back up.
      const int x = static_cast<int>(member_or(a, "x", 0.0)), y = static_cast<int>(member_or(a, "y", 0.0));
      call.resolve(display ? monitor_json(gdk_display_get_monitor_at_point(display, x / scale, y / scale), scale)
                           : Json(nullptr));
    } else if (op == "is_fullscreen") call.resolve(f.fullscreen);
    else if (op == "is_maximized") call.resolve(f.maximized);
    else if (op == "is_minimized") call.resolve(f.minimized);
    else if (op == "is_focused") call.resolve(f.focused);
    else if (op == "is_decorated") call.resolve(f.decorated);
    else if (op == "is_resizable") call.resolve(f.resizable);
    else if (op == "is_maximizable") call.resolve(f.maximizable);
    else if (op == "is_minimizable") call.resolve(f.minimizable);
    else if (op == "is_closable") call.resolve(f.closable);
    else if (op == "is_visible") call.resolve(f.visible);
    else if (op == "is_enabled") call.resolve(f.enabled);
    else if (op == "is_always_on_top") call.resolve(f.always_on_top);
    else if (op == "activity_name" || op == "scene_identifier") call.resolve(nullptr);  // other systems only
    else if (op == "toggle_maximize_from_drag_region") {
      w->toggle_maximize();
      call.resolve(nullptr);
    } else if (op == "toggle_devtools") {
      w->toggle_devtools();
      call.resolve(nullptr);
    } else return false;
    return true;
  }
  if (service == "image") return handle_image(app, op, call);
  if (service == "menu") return handle_menu_service(app, op, call);
  if (service == "tray") return handle_tray_service(app, op, call);
  if (service == "resources" && op == "close") {
    call.resolve(resources().close(member_or(a, "rid", 0)));
    return true;
  }
  // Reached for services this file does not own.
  return false;
}

}  // namespace quillavent_shell
