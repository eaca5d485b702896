#include "shell/gtk/x11_time.hpp"

#include <gdk/gdkx.h>
#include <unistd.h>

#include <string>

namespace holvanta {

guint32 window_server_time(GdkWindow* window) {
  if (window && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
  return GDK_CURRENT_TIME;
}

bool x11_system_tray_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(xdisplay));
  return XGetSelectionOwner(xdisplay, XInternAtom(xdisplay, selection.c_str(), False)) != None;
}

namespace {
void (*g_display_lost)() = nullptr;

int display_io_error(Display*) {
  if (g_display_lost) g_display_lost();
  _exit(1);  // Xlib ends the process itself if this returns
}
}  // namespace

// A trap never popped: the toolkit counts every error that comes after it as waited for, and the
// traps pushed and popped within it still see their own.
void outlive_x_errors() {
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) gdk_x11_display_error_trap_push(display);
}

void on_display_lost(void (*lost)()) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  g_display_lost = lost;
  XSetIOErrorHandler(display_io_error);
}

}  // namespace holvanta
