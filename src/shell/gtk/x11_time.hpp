// Questions for the X server, kept apart because Xlib's headers define macros
// (Status, None, …) that clash with ours.
#pragma once

#include <gdk/gdk.h>

namespace holvanta {

// The server time on X11, GDK_CURRENT_TIME elsewhere.
guint32 window_server_time(GdkWindow* window);

// Whether an X11 system tray owns its selection on the default display; false off X11.
bool x11_system_tray_present();

}  // namespace holvanta
