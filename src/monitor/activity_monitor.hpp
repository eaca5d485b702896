// The activity monitor: the second managed state, shared by the activity thread, the site-visit
// thread, the commands (argument "monitor") and the sync engine.
//
// What it holds, each behind its own lock:
// - the profile that activity is attributed to: none at start-up, set by profile log-in and
//   cleared by log-out and unpairing; separate from `AppState`'s active profile;
// - the queue of finished activity segments and the queue of finished site visits, each bounded
//   to 2000 (the oldest dropped first), filled by the watchers and drained by the sync engine;
// - the pending active-application report: at most one, a newer one replacing an unsent one;
// - the blocked applications: the rules of mode "block" pulled from the backend, by app id.
//
// The sync engine's side: `take_activity_events` / `requeue_activity_events` (a failed upload puts
// the segments back in front, in order), `take_site_visits` / `requeue_site_visits`,
// `take_active_app_update`, `replace_restrictions`. No lock is ever held across a network call.
// Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "monitor/activity_types.hpp"
#include "monitor/bounded_queue.hpp"

namespace holvanta {

class ActivityMonitor {
 public:
  std::optional<std::string> profile_id() const {
    std::lock_guard lock(mu_);
    return profile_id_;
  }

  BoundedQueue<ActivitySegment>& segments() { return segments_; }
  BoundedQueue<SiteVisit>& site_visits() { return site_visits_; }

  // The rules of mode "block" now in force, by app id.
  std::map<std::string, Restriction> blocked_rules() const {
    std::lock_guard lock(restrictions_mu_);
    return blocked_;
  }

 private:
  friend void set_monitor_profile(ActivityMonitor& monitor, std::optional<std::string> profile_id);
  friend void offer_active_app_update(ActivityMonitor& monitor, ActiveAppUpdate update);
  friend std::optional<ActiveAppUpdate> take_active_app_update(ActivityMonitor& monitor);
  friend void replace_restrictions(ActivityMonitor& monitor, const std::vector<Restriction>& rules);

  mutable std::mutex mu_;
  std::optional<std::string> profile_id_;         // guarded by mu_
  std::optional<ActiveAppUpdate> active_update_;  // guarded by mu_

  BoundedQueue<ActivitySegment> segments_;
  BoundedQueue<SiteVisit> site_visits_;

  mutable std::mutex restrictions_mu_;
  std::map<std::string, Restriction> blocked_;  // guarded by restrictions_mu_
};

// Later segments are attributed to `profile_id` (none: not recorded until the next log-in).
void set_monitor_profile(ActivityMonitor& monitor, std::optional<std::string> profile_id);

// The sync engine's view of the queues.
std::vector<ActivitySegment> take_activity_events(ActivityMonitor& monitor);
void requeue_activity_events(ActivityMonitor& monitor, std::vector<ActivitySegment> segments);
std::vector<SiteVisit> take_site_visits(ActivityMonitor& monitor);
void requeue_site_visits(ActivityMonitor& monitor, std::vector<SiteVisit> visits);

// Leaves a report for the next upload, replacing one that was not taken yet.
void offer_active_app_update(ActivityMonitor& monitor, ActiveAppUpdate update);
std::optional<ActiveAppUpdate> take_active_app_update(ActivityMonitor& monitor);

// Blocks exactly the rules of mode "block" (a later rule with the same app id replaces an earlier
// one); an empty list lifts every block.
void replace_restrictions(ActivityMonitor& monitor, const std::vector<Restriction>& rules);

}  // namespace holvanta
