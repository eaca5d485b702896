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
// 5. while rules block, every 5 s (the kill throttle's cadence) looks at every application with a
//    window in the session (`Platform::running_apps`), in front or not: a blocked program whose
//    windows never take the focus is never in front.
// A blocked application (a rule for its id or any of its aliases, or for an id whose program its
// process runs under another name: a hard link or a copy, `Platform::ids_of_same_program`, asked
// once per process and rule set) is attacked through `kill_matching_processes` with the rule's id
// and `app_match` and the window's pid with its start time, with the processes they started (a
// copy the program forked keeps its windows otherwise), at most once per 5 s (monotonic) while
// something matches; when a process was really ended, "blocked-app-killed" {app_id, display_name
// (the rule's)} is emitted (a refusal or a process that outlived the signal is only logged).
//
// The tick keeps its own previous reading, last live-report and sweep times and what it learnt of
// processes' programs; the rest lives in the `ActivityMonitor`. Ownership: references must outlive
// the ticker. Ticked by one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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
  // The blocked ids ("mac:bundle:{}") whose programs `app`'s process runs under another name.
  const std::vector<std::string>& same_program_rules(const ForegroundApp& app);
  void sweep(std::chrono::nanoseconds now_boot);

  ActivityMonitor& monitor_;
  Platform& platform_;
  const Clock& clock_;
  MonitorEffects& effects_;
  std::optional<TickReading> last_tick_;
  std::optional<std::chrono::nanoseconds> last_update_at_;  // since-boot
  bool lock_screen_in_front_ = false;
  std::optional<std::chrono::nanoseconds> last_sweep_;  // since-boot
  // By process (pid, start time, id), for the rules of `same_program_generation_`.
  std::map<std::tuple<int32_t, uint64_t, std::string>, std::vector<std::string>> same_program_;
  uint64_t same_program_generation_ = 0;
};

}  // namespace holvanta
