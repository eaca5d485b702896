// Site visits: which web sites the child has open in the browser in front, while the active
// profile's site tracking is on.
//
// The "site-visits" thread ticks a `SiteTracker` every two seconds. A pass reads the tracking switch
// (at most every 10 s; "[Sites] tracking {on|off} ({ok|needs_permission})" when it changes), then,
// unless tracking is off or the session is locked, observes the address field of the browser in
// front (one of the browser ids, `is_browser_id`, by its id or an alias) through the platform. A stretch of one site
// (host, `host_of`) in one browser for one profile is one visit: it ends when another site, browser or profile, no site
// or a locked session is seen (queued when it lasted 3 s or more), is cut every 300 s, and after a break (sleep or
// clock change, tick_time.hpp) ends at the previous pass. While the field cannot be read (it has the keyboard focus
// while an address is typed) the visit goes on.
//
// Finished visits wait in the activity monitor's site-visit queue for the sync engine
// (`take_site_visits`, activity_monitor.hpp), at most 2000, the oldest going first. Memory only.
// A tracker is ticked by one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/activity_types.hpp"
#include "monitor/tick_time.hpp"
#include "util/clock.hpp"

namespace holvanta {

class AppState;
class ActivityMonitor;
class Platform;
struct SessionFlags;
// The browsers of the other platforms' ids, and the same browsers' ids here.
bool is_browser_id(std::string_view app_id);

// The host of an address: lower case, without "www." and trailing dots; none when the text has
// blanks, another scheme than http(s), user information without a scheme, a non-numeric port, or a
// host that is not a dotted name with a letter in its last label.
std::optional<std::string> host_of(std::string_view address);

// `track_sites` of the active profile's settings; false without a profile or when they cannot be
// read.
bool is_site_tracking_enabled(AppState& state);

class SiteTracker {
 public:
  SiteTracker(AppState& state, ActivityMonitor& monitor, Platform& platform, const Clock& clock, SessionFlags& flags);

  void tick();
  // The wait before the next pass: two seconds, or while tracking is off (and no visit is left to
  // end) until the switch is due to be read again, so an untracked profile costs one pass in ten
  // seconds.
  std::chrono::nanoseconds next_wait() const;

 private:
  struct Visit {
    std::string profile_id;
    std::string browser;
    std::string domain;
    WallTime started_at;
  };
  std::optional<Visit> observe_domain();
  void end_visit(WallTime end, int64_t min_seconds, std::vector<SiteVisit>& batch);

  AppState& state_;
  ActivityMonitor& monitor_;
  Platform& platform_;
  const Clock& clock_;
  SessionFlags& flags_;

  std::optional<bool> tracking_;
  std::optional<std::chrono::nanoseconds> switch_read_at_;  // since-boot
  std::optional<TickReading> previous_;                     // the last pass
  std::optional<Visit> current_;
};

}  // namespace holvanta
