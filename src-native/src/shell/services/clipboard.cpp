// Clipboard text and RGBA images through GTK's clipboard.
#include "shell/call_args.hpp"
#include "shell/gtk_internal.hpp"
#include "shell/services.hpp"

namespace quillavent_shell {
namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

struct Pending {
  Invocation call;
};

class ClipboardService final : public Service {
 public:
  std::string_view name() const override { return "clipboard"; }

  void handle(App&, std::string_view op, Invocation& call) override {
    if (op == "write_text") {
      const std::string text = required_string(call, "text");
      gtk_clipboard_set_text(clipboard(), text.c_str(), static_cast<gint>(text.size()));
      gtk_clipboard_store(clipboard());
      call.resolve(nullptr);
    } else if (op == "read_text") {
      gtk_clipboard_request_text(
          clipboard(),
          [](GtkClipboard*, const gchar* text, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            if (text)
              p->call.resolve(std::string(text));
            else
              p->call.reject("the clipboard holds no text");
          },
          new Pending{call});
    } else if (op == "write_image") {
      RgbaImage image = read_rgba_image(call);
      auto* pixels = new Bytes(std::move(image.rgba));
      GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
          pixels->data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4,
          [](guchar*, gpointer data) { delete static_cast<Bytes*>(data); }, pixels);
      gtk_clipboard_set_image(clipboard(), pixbuf);
      g_object_unref(pixbuf);
      call.resolve(nullptr);
    } else if (op == "read_image") {
      gtk_clipboard_request_image(
          clipboard(),
          [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
            std::unique_ptr<Pending> p(static_cast<Pending*>(data));
            if (!pixbuf) {
              p->call.reject("the clipboard holds no image");
              return;
            }
            GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf))
                                                               : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
            const int w = gdk_pixbuf_get_width(rgba), h = gdk_pixbuf_get_height(rgba);
            const int stride = gdk_pixbuf_get_rowstride(rgba);
            const guchar* px = gdk_pixbuf_read_pixels(rgba);
            Json bytes = Json::array();
            for (int y = 0; y < h; ++y)
              for (int x = 0; x < w * 4; ++x) bytes.push_back(px[y * stride + x]);
            g_object_unref(rgba);
            p->call.resolve(Json{{"width", w}, {"height", h}, {"rgba", std::move(bytes)}});
          },
          new Pending{call});
    } else {
      call.reject("unknown clipboard operation " + std::string(op));
    }
  }
};

}  // namespace

std::unique_ptr<Service> make_clipboard_service() { return std::make_unique<ClipboardService>(); }

}  // namespace quillavent_shell
