#include "monitor/activity_monitor.hpp"

namespace holvanta {

void set_monitor_profile(ActivityMonitor& monitor, std::optional<std::string> profile_id) {
  std::lock_guard lock(monitor.mu_);
  monitor.profile_id_ = std::move(profile_id);
}

}  // namespace holvanta
