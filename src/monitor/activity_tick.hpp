// The activity monitor's tick (on the watchers' thread, src/app/watchers.hpp): follows the application in front, cuts
// activity segments and enforces the blocking rules.
//
// Each tick:
// 1. reads the application in front (a lock-screen id counts as none) and the time;
// 2. after a break (a sleep or a clock change, tick_time.hpp; a stall is none) ends the running
//    segment at the previous tick, logging "[Activity] {}s gap since last tick (sleep or suspend),
//    closing session at last tick" (or the clock-change line);
// 3. on a change of application id (to or from nothing too): ends the old segment now, starts one,
//    attacks the new application when a rule blocks it, writes the live report and emits
//    "foreground-app-changed" (the application, or null);
// 4. while the same application stays: attacks it again whenever the throttle allows, restarts its
//    segment every 300 s, and rewrites the live report at least every 60 s.
// A blocked application (a rule for its id or any of its aliases) is attacked through
// `kill_matching_processes` with the rule's id and `app_match` and the window's pid with its start
// time, at most once per 5 s (monotonic) while something matches; when a process was really ended,
// "blocked-app-killed" {app_id, display_name (the rule's)} is emitted (a refusal is only logged).
//
// The tick keeps its own previous reading and last live-report time; the rest lives in the
// `ActivityMonitor`. Ownership: references must outlive the ticker. Ticked by one thread.
#pragma once

#include <chrono>
#include <optional>

#include "monitor/tick_time.hpp"

namespace holvanta {

class ActivityMonitor;
class Platform;
class MonitorEffects;
struct ForegroundApp;

class ActivityTicker {
 public:
  ActivityTicker(ActivityMonitor& monitor, Platform& platform, const Clock& clock, MonitorEffects& effects);

  void tick();
  // The last tick found a lock screen in front (which it counts as nothing in front).
  bool lock_screen_in_front() const { return lock_screen_in_front_; }

 private:
  void enforce(const ForegroundApp& app);

  ActivityMonitor& monitor_;
  Platform& platform_;
  const Clock& clock_;
  MonitorEffects& effects_;
  std::optional<TickReading> last_tick_;
  std::optional<std::chrono::nanoseconds> last_update_at_;  // since-boot
  bool lock_screen_in_front_ = false;
};

}  // namespace holvanta
