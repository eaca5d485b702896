// Waiting on a condition with a deadline, for the tests that drive real processes, buses and
// windows. The deadlines are sized for a loaded two-core machine running other suites beside:
// a condition that holds is seen within one poll, so a generous deadline costs only on failure.
#pragma once

#include <chrono>
#include <thread>

namespace holvanta::guitest {

// The default for one step of a real process (a reply over a bus, a file written, a process gone).
inline constexpr std::chrono::milliseconds kStepDeadline = std::chrono::seconds(60);
// A whole program or desktop starting (Xvfb, a window manager, a web view loading its page).
inline constexpr std::chrono::milliseconds kStartDeadline = std::chrono::seconds(120);

// Polls `done` until it holds (true) or `timeout` has passed (false); `done` is asked at least once.
template <typename F>
bool eventually(F&& done, std::chrono::milliseconds timeout = kStepDeadline,
                std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(every);
  }
}

// Whether `ok` holds at every poll for the whole of `span` (false at the first poll it does not).
template <typename F>
bool holds_for(F&& ok, std::chrono::milliseconds span,
               std::chrono::milliseconds every = std::chrono::milliseconds(50)) {
  return !eventually([&] { return !ok(); }, span, every);
}

}  // namespace holvanta::guitest
