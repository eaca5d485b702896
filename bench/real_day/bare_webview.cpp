// The engine's own floor for start-up: a bare WebKitGTK window with WebKit's default settings that
// shows a small static page. Its window (role "main", like the agent's) is shown once the page has
// loaded, as the agent shows its window once its page reports that it is ready.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Floor</title>
<style>body{font-family:sans-serif;margin:48px;background:#FBF7F2;color:#2A2A2A}h1{font-weight:500}</style>
</head><body><h1>Good afternoon</h1><p>Time remaining</p><p style="font-size:72px">01:59:59</p></body></html>)";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
  if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show(GTK_WIDGET(window));
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_role(GTK_WINDOW(window), "main");
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_main();
  return 0;
}
