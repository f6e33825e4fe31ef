/* The start-up benchmark's peer: the least a WebKitGTK program does to show a
 * page. One window, one web view, one file:// page; when the page has loaded it
 * prints one JSON line and exits:
 *   {"loadFinished": <epoch ms of the load-finished signal>,
 *    "page": {"navigationStart": <epoch ms at which the navigation began>,
 *             "loadEventEnd": <epoch ms at which the page's load event ended>,
 *             "readyAt": <epoch ms of the page's "qv:deferred-startup-done" mark, or null>,
 *             "booted": <document.documentElement.dataset.qvReady, or null>}}
 * The page is asked after its load event and waited for up to 30 s to say
 * that its interface is built (the editor's page does so after the load
 * event); a page that never does answers null. A failed load says why on standard error and exits with status 1.
 * With --keep-running after the URL it prints the same line and stays open,
 * for the memory benchmark to read what an idle window costs. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static double load_finished_ms;
static int status = 1;
static gboolean keep_running;

static void print_error(const char *what, const char *detail) {
  fprintf(stderr, "bench_load_peer: %s: %s\n", what, detail ? detail : "");
}

static void on_page_times(GObject *view, GAsyncResult *result, gpointer data) {
  (void)data;
  GError *error = NULL;
  JSCValue *value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    print_error("reading the page's timing", error->message);
    g_error_free(error);
  } else {
    gchar *json = jsc_value_to_json(value, 0);
    printf("{\"loadFinished\": %.3f, \"page\": %s}\n", load_finished_ms, json ? json : "null");
    fflush(stdout);
    status = json ? 0 : 1;
    g_free(json);
    g_object_unref(value);
    if (keep_running) return;
  }
  gtk_main_quit();
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  load_finished_ms = (double)g_get_real_time() / 1000.0;
  /* The signal can come before the page's load event has run (measured
   * here), so the page is asked once its navigation entry is complete. */
  static const char body[] =
      "const nap = () => new Promise((r) => setTimeout(r, 5));"
      "const nav = () => performance.getEntriesByType('navigation')[0];"
      "const ready = () => document.documentElement.dataset.qvReady === 'true';"
      "while (!(nav() && nav().loadEventEnd > 0)) await nap();"
      "for (const until = Date.now() + 30000; !ready() && Date.now() < until;) await nap();"
      "const mark = performance.getEntriesByName('qv:deferred-startup-done')[0];"
      "return { navigationStart: performance.timeOrigin,"
      "         loadEventEnd: performance.timeOrigin + nav().loadEventEnd,"
      "         readyAt: mark ? performance.timeOrigin + mark.startTime : null,"
      "         booted: document.documentElement.dataset.qvReady ?? null };";
  webkit_web_view_call_async_javascript_function(view, body, -1, NULL, NULL, NULL, NULL, on_page_times, NULL);
}

static gboolean on_load_failed(WebKitWebView *view, WebKitLoadEvent event, gchar *uri, GError *error,
                               gpointer data) {
  (void)view, (void)event, (void)data;
  print_error(uri, error->message);
  gtk_main_quit();
  return TRUE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  keep_running = argc == 3 && g_strcmp0(argv[2], "--keep-running") == 0;
  if (argc != 2 && !keep_running) {
    fprintf(stderr, "usage: %s file:///path/to/index.html [--keep-running]\n", argv[0]);
    return 2;
  }
  WebKitSettings *settings = webkit_settings_new();
  /* Module scripts from file:// need this, or the page would not run at all. */
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  /* The editor's window size, so both lay out and paint the same area. */
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  GtkWidget *view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_main();
  return status;
}
