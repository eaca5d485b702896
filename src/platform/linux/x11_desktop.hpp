// What the X display server says about windows and input: the active window, the managed client
// windows, the window manager, the server's own process, and the seconds since the last input.
//
// XCB rather than Xlib or libwnck: every request here waits for its reply with a deadline (the
// connection's socket is polled), a lost server marks the connection broken instead of ending the
// process (Xlib's default), and no toolkit main loop is needed. A window's process id comes from
// the X-Resource extension, which reports the pid of the local client that created the window;
// the pid a window claims for itself (_NET_WM_PID) is not trusted, and without the extension, or
// for a remote client, no pid is reported.
//
// The connection to $DISPLAY opens at first use; after a failure it is tried again at most every
// five seconds, so a machine without a display pays nothing per call.
//
// The window in front is followed rather than asked for: the connection listens for changes of the
// root window's _NET_ACTIVE_WINDOW and of the front window's class, and for that window's end, and
// reads them again only when one was announced (or a minute has passed). A call while nothing
// changed costs no round trip to the server, so asking every second does not wake the caller
// twice. Where no window manager publishes the active window, the input focus is asked on every
// call.
//
// Thread safety: every method may be called from any thread; requests are serialised.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace holvanta {

class X11Desktop {
 public:
  struct Window {
    uint32_t id = 0;
    int32_t pid = 0;          // vouched for by the server; 0 when unknown
    std::string wm_class;     // WM_CLASS's class part ("XEyes"); empty when unset
    std::string wm_instance;  // WM_CLASS's instance part ("xeyes")
  };

  X11Desktop();
  ~X11Desktop();
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  // The window in front: _NET_ACTIVE_WINDOW, or the input focus's top-level client when no window
  // manager publishes one. None without a display or when nothing has the focus. What was read is
  // kept until the server announces a change (another active window, a new class, the window's
  // end) and at most `kRecheckAfter`.
  std::optional<Window> active_window();
  static constexpr auto kRecheckAfter = std::chrono::seconds(60);
  // The managed client windows (_NET_CLIENT_LIST), or the mapped top-level windows with a class
  // when no window manager lists them. None without a display.
  std::optional<std::vector<Window>> client_windows();
  // The window manager's process: the client that owns the screen's manager selection (WM_S<n>),
  // which no client takes from a running window manager without replacing it. The root's
  // _NET_SUPPORTING_WM_CHECK, which any client may rewrite, only confirms it: when it names a window
  // of another client, no process is vouched for. None without a selection owner or X-Resource.
  std::optional<int32_t> window_manager_pid();
  // The display server's process: the peer of our own connection's local socket. None over TCP or
  // without a display.
  std::optional<int32_t> server_pid();
  // Seconds since the last keyboard or pointer input (MIT-SCREEN-SAVER). None without a display
  // or the extension.
  std::optional<double> idle_seconds();
  // Whether the display's screen saver is on (MIT-SCREEN-SAVER); none without a display or the
  // extension. Input turns it off.
  std::optional<bool> screen_saver_active();

 private:
  struct Conn;
  Conn* connection();  // caller holds mu_; null when no display can be reached now

  std::mutex mu_;
  std::unique_ptr<Conn> conn_;                            // guarded by mu_; holds what is followed of the front
  std::chrono::steady_clock::time_point next_attempt_{};  // guarded by mu_
};

}  // namespace holvanta
