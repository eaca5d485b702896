// The X server's current time for a window, kept apart because Xlib's headers define macros
// (Status, None, …) that clash with ours.
#pragma once

#include <gdk/gdk.h>

namespace holvanta {

// The server time on X11, GDK_CURRENT_TIME elsewhere.
guint32 window_server_time(GdkWindow* window);

}  // namespace holvanta
