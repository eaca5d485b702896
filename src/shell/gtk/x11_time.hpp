// Questions for the X server and the answers to its failures, kept apart because Xlib's headers
// define macros (Status, None, …) that clash with ours.
#pragma once

#include <gdk/gdk.h>

namespace holvanta {

// The server time on X11, GDK_CURRENT_TIME elsewhere.
guint32 window_server_time(GdkWindow* window);

// Whether an X11 system tray owns its selection on the default display; false off X11.
bool x11_system_tray_present();

// The toolkit ends the process (status 1) at any X error it was not waiting for, and another
// client provokes one at will: it destroys a window of ours while the toolkit draws into it. From
// here on every X error is waited for, and none ends the process. Nothing off X11.
void outlive_x_errors();

// Replaces the toolkit's answer to a lost X connection (the server gone, or this client killed
// from it), which ends the process at once with status 1 and no word: `lost` runs instead, on the
// thread that noticed, and must not return. Process-wide; nothing off X11.
void on_display_lost(void (*lost)());

}  // namespace holvanta
