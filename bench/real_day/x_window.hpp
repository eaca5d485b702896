// The bench's own view of the display: a top-level window found by its role, minimised or brought
// to the front as a user would through the window manager, and its frames counted. Kept apart
// because Xlib's headers define macros that clash with ours.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace holvanta::bench {

using SteadyTime = std::chrono::steady_clock::time_point;

// The client window with this WM_WINDOW_ROLE on $DISPLAY; nullopt when there is none.
std::optional<unsigned long> window_with_role(const std::string& role);

// Asks the window manager to minimise the window / to restore, raise and focus it.
bool minimise_window(unsigned long window);
bool activate_window(unsigned long window);

// Counts the frames a window draws. The window is redirected off screen (as every compositing
// desktop does), so what it draws while other windows cover it is counted as well; a frame is one
// burst of damage, events less than 4 ms apart belonging to the same burst.
class FrameCounter {
 public:
  explicit FrameCounter(unsigned long window);
  ~FrameCounter();
  FrameCounter(const FrameCounter&) = delete;
  FrameCounter& operator=(const FrameCounter&) = delete;

  bool ok() const { return ok_; }
  size_t frames_between(SteadyTime from, SteadyTime to) const;

  // Not redirected, the window is drawn on screen as on a desktop that does not composite: X then
  // tells it when it is covered, and counts none of what it draws behind the cover.
  void set_redirected(bool on);

 private:
  void run(void* display, unsigned long damage);

  void* redirecting_ = nullptr;  // Display*
  unsigned long window_ = 0;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  mutable std::mutex mu_;
  std::vector<SteadyTime> frames_;  // guarded by mu_; the start of each burst
  std::thread thread_;
};

}  // namespace holvanta::bench
