/* A window that drags the file it is given, as a file manager would: its
 * whole area is a drag source offering the file's URI as text/uri-list.
 * Usage: drag-source <path> <x> <y>   (DISPLAY names the display)
 * It prints "ready" once shown, "accepted" each time a drop target starts
 * taking the drag, "ended" once a drag is over (dropped or given up), and
 * quits when its window is closed. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static gchar *uri;

static void on_drag_data_get(GtkWidget *widget, GdkDragContext *context, GtkSelectionData *data, guint info,
                             guint time, gpointer user_data) {
  gchar *uris[] = {uri, NULL};
  gtk_selection_data_set_uris(data, uris);
}

/* A release only drops when the target has already answered with an action,
 * so whoever drives the pointer waits for this before letting go. */
static void on_action_changed(GdkDragContext *context, GdkDragAction action, gpointer user_data) {
  static GdkDragAction last;
  if (action && !last) {
    printf("accepted\n");
    fflush(stdout);
  }
  last = action;
}

static void on_drag_begin(GtkWidget *widget, GdkDragContext *context, gpointer user_data) {
  g_signal_connect(context, "action-changed", G_CALLBACK(on_action_changed), NULL);
}

static void on_drag_end(GtkWidget *widget, GdkDragContext *context, gpointer user_data) {
  printf("ended\n");
  fflush(stdout);
}

static gboolean on_mapped(GtkWidget *widget, GdkEvent *event, gpointer user_data) {
  printf("ready\n");
  fflush(stdout);
  return FALSE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) return 2;
  uri = g_filename_to_uri(argv[1], NULL, NULL);
  if (!uri) return 2;
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "qv-drag-source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 160);
  gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
  GtkWidget *area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(area);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(on_drag_data_get), NULL);
  g_signal_connect(area, "drag-begin", G_CALLBACK(on_drag_begin), NULL);
  g_signal_connect(area, "drag-end", G_CALLBACK(on_drag_end), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
