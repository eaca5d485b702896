#include "shell/gtk/x11_time.hpp"

#include <gdk/gdkx.h>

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

}  // namespace holvanta
