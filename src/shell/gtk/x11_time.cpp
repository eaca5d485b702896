#include "shell/gtk/x11_time.hpp"

#include <gdk/gdkx.h>

namespace holvanta {

guint32 window_server_time(GdkWindow* window) {
  if (window && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
  return GDK_CURRENT_TIME;
}

}  // namespace holvanta
