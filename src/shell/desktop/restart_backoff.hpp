// How long to wait before starting again something that keeps ending, such as a page whose web
// process dies: at once the first time; while it keeps ending soon after each start, twice as long
// each time, up to a cap; once it has run calmly for a while, at once again.
//
// Not thread-safe: one owner.
#pragma once

#include <chrono>
#include <optional>

namespace holvanta::desktop {

class RestartBackoff {
 public:
  using Clock = std::chrono::steady_clock;

  struct Steps {
    std::chrono::milliseconds first = std::chrono::seconds(1);  // the first wait that is not nought
    std::chrono::milliseconds cap = std::chrono::seconds(60);
    std::chrono::milliseconds calm = std::chrono::seconds(60);  // a run this long starts afresh
  };

  RestartBackoff() = default;
  explicit RestartBackoff(Steps steps) : steps_(steps) {}

  // The wait before starting again after an end at `now`.
  std::chrono::milliseconds after_end(Clock::time_point now);

 private:
  Steps steps_;
  std::chrono::milliseconds wait_{0};
  std::optional<Clock::time_point> started_;  // when the last start came, or will come
};

}  // namespace holvanta::desktop
