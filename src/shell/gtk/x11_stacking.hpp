// Whether a window lies wholly under the windows stacked above it, worked out from the stacking
// order. A compositing desktop draws every window off screen, so X never reports one covered and
// a page would go on drawing behind a game; this answers what X does not.
#pragma once

#include <gdk/gdk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace holvanta {

class X11Stacking {
 public:
  // Follows the top-level windows on a connection of its own; `changed` runs on the main thread,
  // at most ten times a second, after windows were mapped, unmapped, moved or restacked. Nothing
  // off X11 or when the display cannot be opened.
  static std::unique_ptr<X11Stacking> follow(std::function<void()> changed);
  ~X11Stacking();
  X11Stacking(const X11Stacking&) = delete;
  X11Stacking& operator=(const X11Stacking&) = delete;

  // Every part of `window` that lies on the screen is under windows stacked above it. False when
  // that cannot be told. Windows that may be see-through (32-bit visuals) cover nothing.
  bool covered(GdkWindow* window);
  // For a window that must lie above every other program's: restacks the override-redirect
  // windows of other programs that lie over it (which no window manager stacks) under it, except
  // while the X screen saver is on (a screen locker's window stays where it is). Answers the
  // managed windows of other programs that still lie over it, in stacking order, for the caller
  // to ask the window manager about. `own` are this program's windows: they may lie over it.
  std::vector<uint32_t> keep_above_others(GdkWindow* window, const std::vector<GdkWindow*>& own);
  // Calls `changed` soon, as after a change of the stacking (a window of ours was just mapped).
  void recheck_soon();

 private:
  struct Impl;
  explicit X11Stacking(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace holvanta
