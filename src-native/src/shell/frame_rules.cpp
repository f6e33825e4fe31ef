// Frames get nothing through the application's schemes. A plugin's sandboxed
// frame cannot be told apart by what its requests carry (a navigation of the
// frame itself carries nothing), so WebKit, which knows which frame loads,
// blocks such loads before any request reaches us. The plugin pages' content
// policy covers everything they load but their own navigation; this covers
// that navigation.
#include <cstdio>
#include <filesystem>

#include "shell/gtk_internal.hpp"

namespace quillavent_shell {
namespace {

// One rule per scheme: the rule language has no alternation. A blank frame
// the editor's page makes may show the editor, as an embedding page would. No
// plugin script can drive a blank frame there: the plugin pages' policy lets
// their own frames load nothing, and a plugin frame sent to "about:blank"
// keeps no script. Files the page may read show in no frame at all.
constexpr char kRules[] = R"([
  {"trigger": {"url-filter": "^quillavent:", "load-context": ["child-frame"], "unless-frame-url": ["^about:blank$", "^quillavent://localhost/"]}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^qv-asset:", "load-context": ["child-frame"]}, "action": {"type": "block"}}
])";

struct Pending {
  WebKitUserContentManager* manager;
  std::function<void()> then;
};

void on_compiled(GObject* store, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (filter) {
    webkit_user_content_manager_add_filter(pending->manager, filter);
    webkit_user_content_filter_unref(filter);
  } else {
    // The plugin pages' own content policy still keeps them from our schemes.
    std::fprintf(stderr, "Quillavent: frames are not kept from the editor's files: %s\n",
                 error ? error->message : "the rule did not compile");
    std::fflush(stderr);
    g_clear_error(&error);
  }
  g_object_unref(store);
  g_object_unref(pending->manager);
  pending->then();
}

}  // namespace

void keep_frames_from_app_schemes(WebKitUserContentManager* manager, const std::filesystem::path& store_folder,
                                  std::function<void()> then) {
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(store_folder.c_str());
  GBytes* source = g_bytes_new_static(kRules, sizeof kRules - 1);
  auto* pending = new Pending{WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager)), std::move(then)};
  webkit_user_content_filter_store_save(store, "app-schemes-in-frames", source, nullptr, on_compiled, pending);
  g_bytes_unref(source);
}

}  // namespace quillavent_shell
