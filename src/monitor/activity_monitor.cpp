#include "monitor/activity_monitor.hpp"

#include <utility>

namespace holvanta {

void set_monitor_profile(ActivityMonitor& monitor, std::optional<std::string> profile_id) {
  std::lock_guard lock(monitor.mu_);
  monitor.profile_id_ = std::move(profile_id);
}

std::vector<ActivitySegment> take_activity_events(ActivityMonitor& monitor) { return monitor.segments().take_all(); }

void requeue_activity_events(ActivityMonitor& monitor, std::vector<ActivitySegment> segments) {
  monitor.segments().requeue_front(std::move(segments));
}

std::vector<SiteVisit> take_site_visits(ActivityMonitor& monitor) { return monitor.site_visits().take_all(); }

void requeue_site_visits(ActivityMonitor& monitor, std::vector<SiteVisit> visits) {
  monitor.site_visits().requeue_front(std::move(visits));
}

void offer_active_app_update(ActivityMonitor& monitor, ActiveAppUpdate update) {
  std::lock_guard lock(monitor.mu_);
  monitor.active_update_ = std::move(update);
}

std::optional<ActiveAppUpdate> take_active_app_update(ActivityMonitor& monitor) {
  std::lock_guard lock(monitor.mu_);
  return std::exchange(monitor.active_update_, std::nullopt);
}

void replace_restrictions(ActivityMonitor& monitor, const std::vector<Restriction>& rules) {
  std::map<std::string, Restriction> blocked;
  for (const auto& rule : rules)
    if (rule.mode == "block") blocked.insert_or_assign(rule.app_id, rule);
  std::lock_guard lock(monitor.restrictions_mu_);
  monitor.blocked_ = std::move(blocked);
}

}  // namespace holvanta
