// The activity monitor: the second managed state, shared by the activity thread, the commands
// (argument "monitor") and the sync engine.
//
// So far it carries the profile that activity is attributed to: none at start-up, set by profile
// log-in and cleared by log-out and unpairing. It is separate from `AppState`'s active profile.
// The foreground tracking, segment queue and restrictions join it with the activity thread.
// Thread-safe.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace holvanta {

class ActivityMonitor {
 public:
  std::optional<std::string> profile_id() const {
    std::lock_guard lock(mu_);
    return profile_id_;
  }

 private:
  friend void set_monitor_profile(ActivityMonitor& monitor, std::optional<std::string> profile_id);

  mutable std::mutex mu_;
  std::optional<std::string> profile_id_;  // guarded by mu_
};

// Later segments are attributed to `profile_id` (none: not recorded until the next log-in).
void set_monitor_profile(ActivityMonitor& monitor, std::optional<std::string> profile_id);

}  // namespace holvanta
