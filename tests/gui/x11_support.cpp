#include "x11_support.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xcomposite.h>
#include <poll.h>

#include <algorithm>
#include <map>
#include <vector>

namespace holvanta::guitest {
namespace {

std::optional<std::string> role_of(Display* d, Window w, Atom role_atom) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* value = nullptr;
  if (XGetWindowProperty(d, w, role_atom, 0, 64, False, XA_STRING, &type, &format, &count, &after, &value) != Success ||
      !value)
    return std::nullopt;
  std::string role(reinterpret_cast<char*>(value));
  XFree(value);
  return role;
}

void collect(Display* d, Window w, Atom role_atom, std::vector<std::pair<Window, std::string>>& out) {
  if (auto role = role_of(d, w, role_atom)) out.emplace_back(w, *role);
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) collect(d, children[i], role_atom, out);
    if (children) XFree(children);
  }
}

std::vector<std::pair<Window, std::string>> windows_with_roles(Display* d) {
  std::vector<std::pair<Window, std::string>> out;
  collect(d, DefaultRootWindow(d), XInternAtom(d, "WM_WINDOW_ROLE", False), out);
  return out;
}

int ignore_errors(Display*, XErrorEvent*) { return 0; }  // a window may vanish while we look

// The last window with this role, or 0.
Window window_with_role(Display* d, const std::string& role) {
  Window target = 0;
  for (const auto& [w, r] : windows_with_roles(d))
    if (r == role) target = w;
  return target;
}

}  // namespace

// Sends the window with this role a client message of `type` whose first datum `first(d)` gives;
// `to_root` sends it to the root window, where the window manager hears it.
template <typename First>
bool send_client_message(const std::string& role, const char* type, First first, bool to_root) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Window target = window_with_role(d, role);
  if (target) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = target;
    ev.xclient.message_type = XInternAtom(d, type, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = first(d);
    ev.xclient.data.l[1] = CurrentTime;
    if (to_root) {
      XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
      XSendEvent(d, target, False, NoEventMask, &ev);
    }
    XFlush(d);
  }
  XCloseDisplay(d);
  return target != 0;
}

bool send_close_request(const std::string& role) {
  return send_client_message(
      role, "WM_PROTOCOLS", [](Display* d) { return static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False)); },
      false);
}

bool send_iconify_request(const std::string& role) {
  return send_client_message(
      role, "WM_CHANGE_STATE", [](Display*) { return static_cast<long>(IconicState); }, true);
}

namespace {

template <typename Act>
bool act_on(const std::string& role, Act act) {
  XSetErrorHandler(ignore_errors);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Window target = window_with_role(d, role);
  if (target) {
    act(d, target);
    XSync(d, False);
  }
  XCloseDisplay(d);
  return target != 0;
}

}  // namespace

bool destroy_window(const std::string& role) {
  return act_on(role, [](Display* d, Window w) { XDestroyWindow(d, w); });
}

bool unmap_window(const std::string& role) {
  return act_on(role, [](Display* d, Window w) { XUnmapWindow(d, w); });
}

bool press_chord(const std::string& role, const std::vector<std::string>& keys) {
  int event = 0, error = 0, major = 0, minor = 0;
  return act_on(role, [&](Display* d, Window w) {
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) return;
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XSync(d, False);
    std::vector<KeyCode> codes;
    for (const auto& k : keys) codes.push_back(XKeysymToKeycode(d, XStringToKeysym(k.c_str())));
    for (KeyCode c : codes) XTestFakeKeyEvent(d, c, True, CurrentTime);
    for (auto c = codes.rbegin(); c != codes.rend(); ++c) XTestFakeKeyEvent(d, *c, False, CurrentTime);
  });
}

bool kill_client_of(const std::string& role) {
  return act_on(role, [](Display* d, Window w) { XKillClient(d, w); });
}

bool window_manager_running() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* value = nullptr;
  bool found = XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                                  False, XA_WINDOW, &type, &format, &count, &after, &value) == Success &&
               value && count == 1;
  if (value) XFree(value);
  XCloseDisplay(d);
  return found;
}

namespace {

// The mapped window of this class at or below `w` (one that names no role, when asked), or 0.
Window class_mapped_below(Display* d, Window w, const std::string& res_name, bool without_role) {
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint)) {
    const bool named = hint.res_name && res_name == hint.res_name;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    XWindowAttributes attr;
    if (named && (!without_role || !role_of(d, w, XInternAtom(d, "WM_WINDOW_ROLE", False))) &&
        XGetWindowAttributes(d, w, &attr) && attr.map_state == IsViewable)
      return w;
  }
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !found; ++i) found = class_mapped_below(d, children[i], res_name, without_role);
    if (children) XFree(children);
  }
  return found;
}

bool class_mapped_on_display(const std::string& res_name, bool without_role) {
  XSetErrorHandler(ignore_errors);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const bool found = class_mapped_below(d, DefaultRootWindow(d), res_name, without_role) != 0;
  XCloseDisplay(d);
  return found;
}

}  // namespace

bool class_mapped(const std::string& res_name) { return class_mapped_on_display(res_name, false); }

bool mapped_without_role(const std::string& res_name) { return class_mapped_on_display(res_name, true); }

std::optional<unsigned long> point_wm_check_at(const std::string& res_name) {
  XSetErrorHandler(ignore_errors);
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::nullopt;
  std::optional<unsigned long> before;
  if (const Window target = class_mapped_below(d, DefaultRootWindow(d), res_name, false)) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* value = nullptr;
    before = 0;
    if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &value) == Success &&
        value && count == 1) {
      before = *reinterpret_cast<unsigned long*>(value);
    }
    if (value) XFree(value);
    XChangeProperty(d, DefaultRootWindow(d), check, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&target), 1);
    XSync(d, False);
  }
  XCloseDisplay(d);
  return before;
}

bool set_wm_check(unsigned long window) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const Window w = window;
  XChangeProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&w), 1);
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

struct ScreenCover::Impl {
  Display* display = nullptr;
  Window window = 0;
};

ScreenCover::ScreenCover(double width_share) : impl_(std::make_unique<Impl>()) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  impl_->display = d;
  const int screen = DefaultScreen(d);
  XSetWindowAttributes attr{};
  attr.override_redirect = True;
  attr.background_pixel = BlackPixel(d, screen);
  const double width = std::clamp(width_share, 0.01, 1.0) * DisplayWidth(d, screen);
  impl_->window = XCreateWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(DisplayHeight(d, screen)), 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect | CWBackPixel, &attr);
  XMapRaised(d, impl_->window);
  XSync(d, False);
}

ScreenCover::~ScreenCover() {
  if (!impl_->display) return;
  if (impl_->window) XDestroyWindow(impl_->display, impl_->window);
  XCloseDisplay(impl_->display);
}

bool ScreenCover::ok() const { return impl_->display && impl_->window; }

CompositingDesktop::CompositingDesktop() {
  int event_base = 0, error_base = 0;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return;
  if (!XCompositeQueryExtension(d, &event_base, &error_base)) {
    XCloseDisplay(d);
    return;
  }
  XCompositeRedirectSubwindows(d, DefaultRootWindow(d), CompositeRedirectAutomatic);
  XSync(d, False);
  display_ = d;
}

CompositingDesktop::~CompositingDesktop() {
  auto* d = static_cast<Display*>(display_);
  if (!d) return;
  XCompositeUnredirectSubwindows(d, DefaultRootWindow(d), CompositeRedirectAutomatic);
  XCloseDisplay(d);
}

bool CompositingDesktop::ok() const { return display_ != nullptr; }

struct DisplayWatch::Impl {
  Display* display = nullptr;
};

DisplayWatch::DisplayWatch() : impl_(std::make_unique<Impl>()) {
  XSetErrorHandler(ignore_errors);
  impl_->display = XOpenDisplay(nullptr);
  if (impl_->display) {
    XSelectInput(impl_->display, DefaultRootWindow(impl_->display), SubstructureNotifyMask);
    XFlush(impl_->display);
  }
}

DisplayWatch::~DisplayWatch() {
  if (impl_->display) XCloseDisplay(impl_->display);
}

bool DisplayWatch::ok() const { return impl_->display != nullptr; }

std::optional<bool> DisplayWatch::mapped(const std::string& role) {
  for (const auto& [w, r] : windows_with_roles(impl_->display)) {
    if (r != role) continue;
    XWindowAttributes attr;
    if (!XGetWindowAttributes(impl_->display, w, &attr)) return std::nullopt;
    return attr.map_state == IsViewable;
  }
  return std::nullopt;
}

std::optional<std::pair<int, int>> DisplayWatch::size(const std::string& role) {
  for (const auto& [w, r] : windows_with_roles(impl_->display)) {
    if (r != role) continue;
    XWindowAttributes attr;
    if (!XGetWindowAttributes(impl_->display, w, &attr)) return std::nullopt;
    return std::pair{attr.width, attr.height};
  }
  return std::nullopt;
}

std::optional<std::pair<int, int>> DisplayWatch::max_size(const std::string& role) {
  for (const auto& [w, r] : windows_with_roles(impl_->display)) {
    if (r != role) continue;
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(impl_->display, w, &hints, &supplied) || !(hints.flags & PMaxSize)) return std::nullopt;
    return std::pair{hints.max_width, hints.max_height};
  }
  return std::nullopt;
}

std::optional<bool> DisplayWatch::on_all_workspaces(const std::string& role) {
  Display* d = impl_->display;
  // Format-32 properties come back as longs; only their low 32 bits are the value.
  auto cardinals = [&](Window w, const char* name, Atom type) {
    std::vector<unsigned long> out;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, type, &actual, &format, &count, &after,
                           &value) == Success &&
        value) {
      if (format == 32) {
        auto* longs = reinterpret_cast<unsigned long*>(value);
        for (unsigned long i = 0; i < count; ++i) out.push_back(longs[i] & 0xFFFFFFFFul);
      }
      XFree(value);
    }
    return out;
  };
  for (const auto& [w, r] : windows_with_roles(d)) {
    if (r != role) continue;
    auto desktop = cardinals(w, "_NET_WM_DESKTOP", XA_CARDINAL);
    auto state = cardinals(w, "_NET_WM_STATE", XA_ATOM);
    const unsigned long sticky = XInternAtom(d, "_NET_WM_STATE_STICKY", False);
    return (desktop.size() == 1 && desktop[0] == 0xFFFFFFFFul) ||
           std::find(state.begin(), state.end(), sticky) != state.end();
  }
  return std::nullopt;
}

std::optional<bool> DisplayWatch::has_states(const std::string& role, const std::vector<std::string>& states) {
  Display* d = impl_->display;
  for (const auto& [w, r] : windows_with_roles(d)) {
    if (r != role) continue;
    std::vector<unsigned long> held;
    Atom actual;
    int format;
    unsigned long count, after;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &actual, &format,
                           &count, &after, &value) == Success &&
        value) {
      auto* atoms = reinterpret_cast<unsigned long*>(value);
      held.assign(atoms, atoms + count);
      XFree(value);
    }
    for (const auto& state : states)
      if (std::find(held.begin(), held.end(), XInternAtom(d, state.c_str(), False)) == held.end()) return false;
    return true;
  }
  return std::nullopt;
}

bool DisplayWatch::exists_with_role_prefix(const std::string& prefix) { return !roles_with_prefix(prefix).empty(); }

std::vector<std::string> DisplayWatch::roles_with_prefix(const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& [w, r] : windows_with_roles(impl_->display))
    if (r.starts_with(prefix)) out.push_back(r);
  return out;
}

bool DisplayWatch::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  Display* d = impl_->display;
  for (;;) {
    while (XPending(d)) {
      XEvent ev;
      XNextEvent(d, &ev);
    }
    if (done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Wakes on the next change of a top-level window; the bound also covers changes the root
    // does not report (a role set after mapping), re-checked on the next turn.
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 250)));
  }
}

namespace {

// How often each pixel value occurs on the screen, sampled every fourth pixel of every fourth row.
std::optional<std::map<unsigned long, size_t>> screen_pixels() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return std::nullopt;
  Window root = DefaultRootWindow(d);
  XWindowAttributes attrs;
  XGetWindowAttributes(d, root, &attrs);
  XImage* img = XGetImage(d, root, 0, 0, static_cast<unsigned>(attrs.width), static_cast<unsigned>(attrs.height),
                          AllPlanes, ZPixmap);
  if (!img) {
    XCloseDisplay(d);
    return std::nullopt;
  }
  std::map<unsigned long, size_t> counts;
  for (int y = 0; y < attrs.height; y += 4) {
    for (int x = 0; x < attrs.width; x += 4) ++counts[XGetPixel(img, x, y)];
  }
  XDestroyImage(img);
  XCloseDisplay(d);
  return counts;
}

}  // namespace

std::optional<ScreenColours> sample_screen() {
  auto counts = screen_pixels();
  if (!counts) return std::nullopt;
  size_t top = 0, total = 0;
  for (const auto& [pixel, n] : *counts) {
    top = std::max(top, n);
    total += n;
  }
  return ScreenColours{static_cast<double>(top) / static_cast<double>(total), counts->size()};
}

// On the 24-bit screens the tests start, a pixel value is 0xRRGGBB.
std::optional<double> colour_share(unsigned long rgb) {
  auto counts = screen_pixels();
  if (!counts || counts->empty()) return std::nullopt;
  size_t total = 0;
  for (const auto& [pixel, n] : *counts) total += n;
  auto it = counts->find(rgb);
  return static_cast<double>(it == counts->end() ? 0 : it->second) / static_cast<double>(total);
}

}  // namespace holvanta::guitest
