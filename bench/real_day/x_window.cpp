#include "x_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>

namespace holvanta::bench {
namespace {

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // a window may vanish while we look

std::optional<Window> find_role(Display* d, Window w, Atom role_atom, const std::string& role) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* value = nullptr;
  if (XGetWindowProperty(d, w, role_atom, 0, 64, False, XA_STRING, &type, &format, &count, &after, &value) == Success &&
      value) {
    const bool match = role == reinterpret_cast<char*>(value);
    XFree(value);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  std::optional<Window> found;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i) found = find_role(d, children[i], role_atom, role);
    if (children) XFree(children);
  }
  return found;
}

bool send_to_root(Display* d, Window w, const char* message, long l0, long l1) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, message, False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  const Status sent =
      XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(d);
  return sent != 0;
}

}  // namespace

std::optional<unsigned long> window_with_role(const std::string& role) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::nullopt;
  XSetErrorHandler(ignore_errors);
  auto found = find_role(d, DefaultRootWindow(d), XInternAtom(d, "WM_WINDOW_ROLE", False), role);
  XCloseDisplay(d);
  return found;
}

bool minimise_window(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const bool ok = XIconifyWindow(d, window, DefaultScreen(d)) != 0;
  XFlush(d);
  XCloseDisplay(d);
  return ok;
}

bool activate_window(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  // Source 2: a pager, which window managers obey without focus-stealing checks.
  const bool ok = send_to_root(d, window, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
  XCloseDisplay(d);
  return ok;
}

FrameCounter::FrameCounter(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XDamageQueryExtension(d, &event_base, &error_base) || !XCompositeQueryExtension(d, &major, &minor)) {
    XCloseDisplay(d);
    return;
  }
  // The redirection belongs to the connection that made it; the counting thread has its own.
  Display* redirecting = XOpenDisplay(nullptr);
  if (!redirecting) {
    XCloseDisplay(d);
    return;
  }
  redirecting_ = redirecting;
  window_ = window;
  set_redirected(true);
  Damage damage = XDamageCreate(d, window, XDamageReportNonEmpty);
  XSync(d, False);
  ok_ = true;
  thread_ = std::thread([this, d, damage] { run(d, damage); });
}

FrameCounter::~FrameCounter() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (redirecting_) XCloseDisplay(static_cast<Display*>(redirecting_));
}

void FrameCounter::set_redirected(bool on) {
  auto* d = static_cast<Display*>(redirecting_);
  if (!d) return;
  if (on)
    XCompositeRedirectWindow(d, window_, CompositeRedirectAutomatic);
  else
    XCompositeUnredirectWindow(d, window_, CompositeRedirectAutomatic);
  XSync(d, False);
}

void FrameCounter::run(void* display, unsigned long damage_id) {
  auto* d = static_cast<Display*>(display);
  const auto damage = static_cast<Damage>(damage_id);
  int event_base = 0, error_base = 0;
  XDamageQueryExtension(d, &event_base, &error_base);
  SteadyTime last{};
  while (!stop_) {
    if (XPending(d) == 0) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      poll(&p, 1, 100);
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type != event_base + XDamageNotify) continue;
    XDamageSubtract(d, damage, 0, 0);
    const auto now = std::chrono::steady_clock::now();
    if (last == SteadyTime{} || now - last > std::chrono::milliseconds(4)) {
      std::lock_guard lock(mu_);
      frames_.push_back(now);
    }
    last = now;
  }
  XDamageDestroy(d, damage);
  XCloseDisplay(d);
}

size_t FrameCounter::frames_between(SteadyTime from, SteadyTime to) const {
  std::lock_guard lock(mu_);
  return static_cast<size_t>(
      std::count_if(frames_.begin(), frames_.end(), [&](SteadyTime t) { return t >= from && t < to; }));
}

}  // namespace holvanta::bench
