// The activity monitor: the second managed state, shared by the "activity-monitor" thread
// (activity_tick.hpp), the site-visit thread (sites.hpp), the commands (argument "monitor") and the
// sync engine.
//
// What it holds, in memory only:
// - the profile that activity is attributed to: none at start-up, set by profile log-in and cleared
//   by log-out and unpairing (`set_monitor_profile`); separate from `AppState`'s active profile;
// - the application in front as of the last tick, with the start of its current segment (restarted
//   every 300 s) and the time it came to the front;
// - the queue of finished activity segments and the queue of finished site visits, each bounded to
//   2000 (the oldest dropped first), filled by the watchers and drained by the sync engine;
// - the pending active-application report: at most one, a newer one replacing an unsent one;
// - the blocked applications (rules of mode "block", by app id) with the kill throttle.
//
// The sync engine's side: `take_activity_events` / `requeue_activity_events` (a failed upload puts
// the segments back in front, in order), `take_site_visits` / `requeue_site_visits`,
// `take_active_app_update`, `replace_restrictions`; the shutdown ends the running segment with
// `close_segment_at`. Times are UTC instants (`WallTime`); durations whole seconds, truncated toward
// zero.
//
// Locks: the front (application, segment start, in-front-since), the profile with the report slot,
// the rules with the throttle, and each queue have their own. No lock is held while another is
// taken, across a network call, while processes are killed or events are emitted. Thread-safe.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/activity_types.hpp"
#include "monitor/bounded_queue.hpp"
#include "monitor/foreground.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"
#include "util/json.hpp"
#include "util/json_record.hpp"

namespace holvanta {

inline constexpr int64_t kMinSegmentSeconds = 2;
inline constexpr int64_t kSegmentRestartSeconds = 300;
inline constexpr std::chrono::seconds kKillThrottle{5};

// Keys `app_id`, `display_name`, `mode` (required texts) and `app_match` (optional, nullable).
Result<Restriction> restriction_from_json(const Json& j);

template <>
struct JsonRecord<Restriction> {
  static constexpr std::string_view name = "Restriction";
  static Result<Restriction> decode(const Json& j) { return restriction_from_json(j); }
};

class ActivityMonitor {
 public:
  // `clock` gives the time a profile change ends the running segment at.
  explicit ActivityMonitor(std::shared_ptr<const Clock> clock = system_clock());

  std::optional<std::string> profile_id() const;

  BoundedQueue<ActivitySegment>& segments() { return segments_; }
  BoundedQueue<SiteVisit>& site_visits() { return site_visits_; }

  // The rules of mode "block" now in force, by app id.
  std::map<std::string, Restriction> blocked_rules() const;
  // How many rules block, and a number that changes whenever the rules are replaced.
  size_t blocked_count() const;
  uint64_t rules_generation() const;
  // The throttle of blocked-application kills: claims an attempt for `app_id` at `now` unless one
  // was made less than 5 s before (an earlier `now` than the last attempt counts as too soon);
  // answers the rule when the attempt may go ahead.
  std::optional<Restriction> claim_kill_attempt(const std::string& app_id, MonoTime now);
  // A kill that matched nothing: the next tick may try again at once.
  void forget_kill_attempt(const std::string& app_id);

  std::optional<ForegroundApp> current_foreground_app() const;

  // Ends the running segment at `end` and queues it (when it lasted 2 s or more and a profile is
  // set). The next tick then sees the application in front as new.
  void close_segment_at(WallTime end);

  // For the tick. Swaps the application in front: answers the previous one with its segment start.
  struct Front {
    std::optional<ForegroundApp> app;
    std::optional<WallTime> segment_start;
  };
  Front swap_front(const std::optional<ForegroundApp>& app, WallTime now);
  // Restarts the segment when it has run 300 s or more: answers the finished part.
  std::optional<Front> restart_segment_if_due(WallTime now);
  void flush_segment(const ForegroundApp& app, WallTime start, WallTime end);
  // Writes the report of what is in front now (idle when nothing is).
  void update_live_activity(WallTime now);

 private:
  friend void set_monitor_profile(ActivityMonitor& monitor, std::optional<std::string> profile_id);
  friend void offer_active_app_update(ActivityMonitor& monitor, ActiveAppUpdate update);
  friend std::optional<ActiveAppUpdate> take_active_app_update(ActivityMonitor& monitor);
  friend void replace_restrictions(ActivityMonitor& monitor, const std::vector<Restriction>& rules);

  std::shared_ptr<const Clock> clock_;

  mutable std::mutex mu_;
  std::optional<std::string> profile_id_;         // guarded by mu_
  std::optional<ActiveAppUpdate> active_update_;  // guarded by mu_

  mutable std::mutex front_mu_;
  std::optional<ForegroundApp> current_app_;  // guarded by front_mu_
  std::optional<WallTime> segment_start_;     // guarded by front_mu_
  std::optional<WallTime> app_since_;         // guarded by front_mu_

  BoundedQueue<ActivitySegment> segments_;
  BoundedQueue<SiteVisit> site_visits_;

  mutable std::mutex restrictions_mu_;
  std::map<std::string, Restriction> blocked_;         // guarded by restrictions_mu_
  std::map<std::string, MonoTime> last_kill_attempt_;  // guarded by restrictions_mu_
  uint64_t rules_generation_ = 0;                      // guarded by restrictions_mu_
};

// Ends the running segment now under the old profile, then attributes later segments to
// `profile_id` (none: not recorded until the next log-in).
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
// one); an empty list lifts every block. Kill attempts of applications no longer blocked are
// forgotten.
void replace_restrictions(ActivityMonitor& monitor, const std::vector<Restriction>& rules);

}  // namespace holvanta
