#include "shell/desktop/restart_backoff.hpp"

#include <algorithm>

namespace holvanta::desktop {

std::chrono::milliseconds RestartBackoff::after_end(Clock::time_point now) {
  const bool soon = started_ && now - *started_ < steps_.calm;
  if (!soon) {
    wait_ = std::chrono::milliseconds(0);
  } else {
    wait_ = wait_.count() == 0 ? steps_.first : std::min(wait_ * 2, steps_.cap);
  }
  started_ = now + wait_;
  return wait_;
}

}  // namespace holvanta::desktop
