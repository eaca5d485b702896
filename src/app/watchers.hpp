// The watcher threads and what they ask of the application: the monitor's effects (events, the
// daily-state push, the idle indicator and eye-break windows, the end of an expired day) and the
// two threads.
//
// Start-up (startup.hpp) starts, in its own order:
//   `start_session_guard`: probes the session lock into `os_session_locked`, logs
//     "[SessionGuard] Started, OS session {locked|unlocked}" and builds the guard;
//   `start_activity_monitor`: starts "watchers" (1 s) around the registered monitor: each pass ticks
//     the activity monitor, then the session guard with what the monitor saw in front, each behind
//     its own barrier; a failure to start it is logged as "[SessionGuard] Failed to spawn thread:
//     {}" and answered (start-up fails);
//   `start_site_visits`: starts "site-visits" (2 s); a failure is logged as "[Sites] Failed to spawn
//     thread: {}".
// `Watchers` owns the threads and the objects they tick; `stop` wakes and joins every thread (a tick
// under way finishes first) in the reverse order of their start; the destructor stops.
//
// Overlay windows:
//   `show_idle_indicator`: unless "idle-indicator" is open, opens it on
//     "idle-indicator.html?lang={}&left={}" (left: today's remaining minutes of the active profile
//     rounded down, 0 when none or negative); "[IdleIndicator] could not show: {}" on failure.
//   `show_eye_break`: unless "eye-break" is open, opens "eye-break.html?lang={}", logs
//     "[EyeBreak] reminder shown" and closes it 23 s later; "[EyeBreak] could not show: {}".
// Both open nothing while overlay mode is on.
// The end of an expired day (the session guard ends it): the day is pushed and window "main"
// shown and focused; "logout" and "shutdown" wait for the guard's countdown, any other action
// (normally "screen") is carried out at once through `execute_time_expired_action`.
#pragma once

#include <memory>

#include "core/handle.hpp"
#include "monitor/monitor_effects.hpp"
#include "util/error.hpp"

namespace holvanta {

class SessionGuard;
class ActivityTicker;
class SiteTracker;
class TickThread;
class ActivityMonitor;

// The effects through the shell, the sync signal and the runtime.
std::shared_ptr<MonitorEffects> make_app_monitor_effects(const AppHandle& app);

void show_idle_indicator(const AppHandle& app);
void resume_idle_indicator(const AppHandle& app);
void show_eye_break(const AppHandle& app);

inline constexpr const char* kWatchThreadName = "watchers";

class Watchers {
 public:
  explicit Watchers(AppHandle app);
  ~Watchers();
  Watchers(const Watchers&) = delete;
  Watchers& operator=(const Watchers&) = delete;

  void start_session_guard();
  Status start_activity_monitor(std::shared_ptr<ActivityMonitor> monitor);
  void start_site_visits();
  void stop();

 private:
  AppHandle app_;  // keeps what the ticked objects refer to alive
  std::shared_ptr<MonitorEffects> effects_;
  std::unique_ptr<SessionGuard> guard_;
  std::unique_ptr<ActivityTicker> activity_;
  std::unique_ptr<SiteTracker> sites_;
  std::unique_ptr<TickThread> watch_thread_;  // the guard and the activity monitor
  std::unique_ptr<TickThread> sites_thread_;
};

}  // namespace holvanta
