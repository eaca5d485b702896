// A child's timer running on a store, and one watcher thread's tick over it, for the benchmarks.
// A browser is in front on one page with site tracking on, so the site-visit tick takes its full
// path. Each tick first moves the fake clock one second, so the session guard's ten-second
// heartbeat and settings refresh fall in every tenth tick. Not thread-safe: one benchmark thread
// drives it. Set-up failures throw (a benchmark cannot go on without its world).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/session_flags.hpp"
#include "monitor/activity_monitor.hpp"
#include "monitor/activity_tick.hpp"
#include "monitor/monitor_effects.hpp"
#include "monitor/session_guard.hpp"
#include "monitor/sites.hpp"
#include "platform/fake/fake_platform.hpp"
#include "store/app_state.hpp"
#include "store/daily_state.hpp"
#include "store/database_lock.hpp"
#include "store/usage_logs.hpp"
#include "support/scratch_store.hpp"
#include "support/silent_effects.hpp"
#include "util/clock.hpp"
#include "util/timefmt.hpp"

namespace holvanta::bench {

using NoEffects = holvanta::testing::SilentEffects;

inline std::shared_ptr<FakeClock> bench_clock() {
  return std::make_shared<FakeClock>(*timefmt::parse_rfc3339("2025-03-10T12:00:00Z"));
}

// The store's first profile logged in with its timer running, a limit no run reaches and site
// tracking on.
struct TickWorld {
  std::shared_ptr<AppState> state;
  std::shared_ptr<FakeClock> clock;
  std::string profile;
  FakePlatform platform;
  SessionFlags flags;
  NoEffects effects;

  TickWorld(std::shared_ptr<AppState> app_state, std::shared_ptr<FakeClock> fake_clock)
      : state(std::move(app_state)), clock(std::move(fake_clock)), profile(first_profile(*state->db)) {
    Database& db = *state->db;
    // A limit no simulated day reaches: the agent would otherwise end the day when it runs out.
    if (auto on = db.lock()->execute(
            "UPDATE profile_settings SET track_sites = 1, daily_limit_minutes = 100000 WHERE profile_id = ?1", profile);
        !on) {
      throw std::runtime_error(on.error().message);
    }
    state->active_profile_id->set(profile);
    auto day = today_daily_state(db, *clock, profile);
    if (!day) throw std::runtime_error(day.error().message);
    day->is_active = true;
    if (auto saved = save_daily_state(db, profile, *day); !saved) throw std::runtime_error(saved.error().message);
    auto opened =
        insert_usage_log(db, profile, timefmt::local_date(clock->wall()), timefmt::to_rfc3339_local(clock->wall()));
    if (!opened) throw std::runtime_error(opened.error().message);
    platform.set([](FakePlatform::Answers& a) {
      a.frontmost = FrontmostApp{"org.mozilla.firefox", "Firefox", "/usr/lib/firefox/firefox", 5000};
      a.address_fields[5000] = AddressFieldRead{AddressFieldRead::Outcome::Text, "https://example.com/page"};
      a.idle_seconds = 3.0;
    });
  }
  TickWorld(const TickWorld&) = delete;
  TickWorld& operator=(const TickWorld&) = delete;
};

enum class Watcher { SessionGuard, ActivityMonitor, SiteVisits };
inline constexpr Watcher kWatchers[] = {Watcher::SessionGuard, Watcher::ActivityMonitor, Watcher::SiteVisits};

inline std::string_view watcher_name(Watcher w) {
  switch (w) {
    case Watcher::SessionGuard: return "session_guard";
    case Watcher::ActivityMonitor: return "activity_monitor";
    case Watcher::SiteVisits: return "site_visits";
  }
  return "?";
}

// The three watchers over a world, sharing one activity monitor as in the program; the world
// outlives them.
class Watchers {
 public:
  explicit Watchers(TickWorld& world)
      : monitor_(world.clock),
        guard_(GuardContext{*world.state, *world.clock, world.platform, world.flags, world.effects}),
        activity_(monitor_, world.platform, *world.clock, world.effects),
        sites_(*world.state, monitor_, world.platform, *world.clock, world.flags) {
    set_monitor_profile(monitor_, world.profile);
    // The activity monitor's tick is what records the browser in front for the site tracker.
    activity_.tick();
  }

  // One tick at the clock's current time.
  void tick(Watcher which) {
    switch (which) {
      case Watcher::SessionGuard: guard_.tick(); break;
      case Watcher::ActivityMonitor: activity_.tick(); break;
      case Watcher::SiteVisits: sites_.tick(); break;
    }
  }

 private:
  ActivityMonitor monitor_;
  SessionGuard guard_;
  ActivityTicker activity_;
  SiteTracker sites_;
};

}  // namespace holvanta::bench
