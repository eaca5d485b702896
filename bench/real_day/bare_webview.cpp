// The engine's own floor. Without arguments, for start-up: a bare WebKitGTK window with WebKit's
// default settings that shows a small static page. With "--ticking", for the cost of a day on
// screen: the engine set up as the agent sets it up on this machine (its environment, and no
// compositing on a software renderer), showing a page whose digits change once a second, as the
// countdown's do. Its window (role "main", like the agent's) is shown once the page has loaded, as
// the agent shows its window once its page reports that it is ready. With "--page FILE", for the
// floor of the interface's stack: the engine set up the same way, showing that built page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

#include "shell/desktop/engine_environment.hpp"
#include "shell/desktop/gl_renderer.hpp"

namespace {

constexpr const char* kStaticPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Floor</title>
<style>body{font-family:sans-serif;margin:48px;background:#FBF7F2;color:#2A2A2A}h1{font-weight:500}</style>
</head><body><h1>Good afternoon</h1><p>Time remaining</p><p style="font-size:72px">01:59:59</p></body></html>)";

constexpr const char* kTickingPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Floor</title>
<style>body{font-family:sans-serif;margin:48px;background:#FBF7F2;color:#2A2A2A}h1{font-weight:500}</style>
</head><body><h1>Good afternoon</h1><p>Time remaining</p><p id="left" style="font-size:72px">01:59:59</p>
<script>
let left = 2 * 3600 - 1;
const two = (n) => String(n).padStart(2, "0");
setInterval(() => {
  left = Math.max(0, left - 1);
  document.getElementById("left").textContent =
    two(Math.floor(left / 3600)) + ":" + two(Math.floor(left / 60) % 60) + ":" + two(left % 60);
}, 1000);
</script></body></html>)";

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer window) {
  if (event == WEBKIT_LOAD_FINISHED) gtk_widget_show(GTK_WIDGET(window));
}

}  // namespace

int main(int argc, char** argv) {
  const bool ticking = argc > 1 && std::string_view(argv[1]) == "--ticking";
  const char* page = argc > 2 && std::string_view(argv[1]) == "--page" ? argv[2] : nullptr;
  const bool as_agent = ticking || page;
  const bool software_gl = holvanta::desktop::software_gl_only(holvanta::desktop::read_gl_facts());
  if (as_agent) holvanta::desktop::set_engine_environment(software_gl);
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_role(GTK_WINDOW(window), "main");
  gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  if (as_agent && software_gl) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window);
  if (page) {
    // The built page's scripts are modules beside it.
    webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
    gchar* path = g_canonicalize_filename(page, nullptr);
    gchar* uri = g_filename_to_uri(path, nullptr, nullptr);
    g_free(path);
    if (!uri) return 2;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
  } else {
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), ticking ? kTickingPage : kStaticPage, "about:blank");
  }
  gtk_main();
  return 0;
}
