// The session guard: holds the usage timer while the child cannot be using the machine.
//
// One `tick()` a second on the watchers' thread (src/app/watchers.hpp), right after the activity
// monitor's tick, whose look at the application in front it takes instead of asking the desktop
// again. A tick, in order:
//    1. reads the clock (tick_time.hpp): a sleep or a clock change since the previous tick is a
//       *break*; a stall (the agent stopped while the machine ran) is not, and is counted as use;
//    2. probes the session lock (with the lock screen in front as the caller saw it, or as the
//       platform says when the caller did not look) and swaps `os_session_locked`. A lock that
//       rests on logind's LockedHint alone (the session's own user may set it) with no screen
//       locker showing it is believed once it has stood 3 s without input or media, and then from
//       when it was first seen; input after it was first seen (the idle time going back) or media
//       playing means someone uses the machine: the time counts as use, logged once
//       ("[SessionGuard] The session is marked locked, but no screen locker is active ... counted
//       as use"), until the flag is cleared;
//    3. copies the active profile;
//    4. timer gate (with a profile): the open usage log is cut at the previous tick on a break and
//       at the lock tick on a lock, and counting resumes on an unlock or after a break when
//       unlocked. Counting is reconciled on every tick, not only on these edges: a failed cut or
//       resume is tried again on the next tick with its original time, and a log found open while
//       locked (opened by a command racing the lock) is cut at the lock time. When the local date
//       changed (or the profile did), the days are brought up to date before counting resumes
//       (`roll_over_day`, store/counting_day.hpp): a log open at midnight is cut there and the earlier day
//       rolled up, and a timer that ran on the previous tick's day goes on into the new one, which
//       is announced with "daily-state-changed" "new-day" and a daily-state push;
//    5. refreshes the cached profile settings (idle threshold 10..3600 s, idle pause, eye break)
//       every 10 s or when the profile changes;
//    6. idle pause with its media check (idle_pause.hpp); without a profile a standing pause is
//       lifted; then, while the profile's log of today counts, the end of its allowance (computed
//       again only when the store changed): once reached the guard ends the day itself, whether or
//       not the interface is drawing: the log is closed and the day made inactive under the
//       active-profile lock, "daily-state-changed" "expired" is emitted and the effects bring the
//       expiry to the front (`day_expired`); a "logout" or "shutdown" follows when the profile's
//       countdown has run, unless the profile or the date changed, a parent session is open or
//       the day has time again. The day ends whether or not the store can record it (a full
//       disk): when the write fails, the effects are carried out all the same and the write is
//       tried again every 10 s, with the end's own time, until it is made (`unrecorded_end`);
//       meanwhile the timer is neither held nor resumed and the day is not ended twice;
//    7-9. eye-break counter and off-timer segments (eye_break.hpp, off_timer.hpp);
//   10-11. logs a break or a stall with its length, and on a lock change logs it, emits
//       "session-lock-changed" and asks for the daily-state push;
//   12. every 10 s (on the since-boot clock) refreshes the heartbeat: the open usage and off-timer
//       logs' last-seen time, then the settings row's heartbeat; the first failure stops the rest
//       and is retried 10 s later.
// Every failure is logged ("[SessionGuard] ...") and the tick goes on. The guard never holds two
// locks at once and re-reads the open log and the day from the store for every decision, since the
// timer commands change them from other threads.
//
// Ownership: the guard keeps references to what it is built with; they must outlive it. Its state is
// touched by the thread that ticks it only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "monitor/tick_time.hpp"
#include "util/clock.hpp"

namespace holvanta {

class AppState;
class Platform;
class MonitorEffects;
struct SessionFlags;
// What the guard and its steps work with.
struct GuardContext {
  AppState& state;
  const Clock& clock;
  Platform& platform;
  SessionFlags& flags;
  MonitorEffects& effects;
};

// The guard's own memory; rebuilt empty on every start.
struct SessionGuardState {
  TickReading last_tick;
  std::chrono::nanoseconds last_heartbeat{0};  // since-boot time of the last heartbeat

  // Timer gate.
  std::optional<WallTime> lock_since;   // the tick that first saw the current lock
  std::optional<WallTime> pending_cut;  // the open log must end here; set until a cut succeeds
  std::optional<WallTime> resume_from;  // counting must resume from here; set until a resume succeeds

  // Cached profile settings.
  std::optional<std::string> settings_profile_id;
  uint64_t idle_threshold_seconds = 300;
  bool pause_on_idle = false;
  bool eye_break_reminder = false;
  std::optional<std::chrono::nanoseconds> settings_read_at;  // since-boot

  // Idle pause.
  std::optional<std::chrono::nanoseconds> input_not_before;  // since-boot, from the last idle reading
  std::optional<std::string> media_owner_logged;
  std::optional<WallTime> media_seen_at;
  std::optional<std::chrono::nanoseconds> assertions_read_at;  // since-boot

  // Eye break.
  int64_t eye_active_seconds = 0;
  int64_t eye_idle_seconds = 0;

  // A lock that only logind's LockedHint claims, with no screen locker in sight (the session's own
  // user may set the flag): since when it stands, whether it is believed yet (it is once it has
  // stood `kBareLockQuiet` without input or media) and whether input or media has since shown
  // someone using the machine (then it is counted as use until the flag is cleared).
  struct BareLock {
    WallTime since;
    std::chrono::nanoseconds since_boot{0};
    bool believed = false;
    bool contradicted = false;
    std::optional<std::chrono::nanoseconds> media_read_at;  // since-boot
  };
  std::optional<BareLock> bare_lock;

  // The turn of the day: the profile and local date whose days are brought up to date.
  std::optional<std::pair<std::string, std::string>> days_checked;

  // When today's allowance runs out while the profile's log counts; valid while the store's change
  // count stays `changes`.
  struct Allowance {
    std::string profile;
    int64_t changes = 0;
    std::optional<WallTime> ends_at;
  };
  std::optional<Allowance> allowance;

  // Whether a usage log was open, as read when the store's change count was `changes`.
  struct OpenLog {
    int64_t changes = 0;
    bool open = false;
  };
  std::optional<OpenLog> open_log;

  // A day that ended while the store could not record it: the write is due again at `next_try`.
  struct UnrecordedEnd {
    std::string profile;
    WallTime at;
    std::chrono::nanoseconds next_try{0};  // since-boot
  };
  std::optional<UnrecordedEnd> unrecorded_end;

  // An expired day's "logout" or "shutdown", due when its countdown ends (since-boot).
  struct DueAction {
    std::string profile;
    std::string date;
    std::string action;
    std::chrono::nanoseconds due{0};
  };
  std::optional<DueAction> due_action;
};

class SessionGuard {
 public:
  explicit SessionGuard(GuardContext context);

  // `lock_screen_in_front`: what the caller saw in front this second; none asks the platform.
  void tick(std::optional<bool> lock_screen_in_front = std::nullopt);

  const SessionGuardState& state() const { return s_; }

 private:
  // Whether the session counts as locked this tick, and from when (a lock believed late dates from
  // when its flag was first seen).
  std::pair<bool, WallTime> probe_lock(std::optional<bool> lock_screen_in_front, WallTime now,
                                       std::chrono::nanoseconds now_boot);
  bool believe_bare_lock(WallTime now, std::chrono::nanoseconds now_boot);
  void timer_gate(const std::string& profile, bool locked, bool was_locked, bool is_break, WallTime now,
                  WallTime lock_at, WallTime previous);
  bool turn_the_day(const std::string& profile, WallTime now, WallTime previous);
  void refresh_settings(const std::string& profile, std::chrono::nanoseconds now_boot);
  void watch_allowance(const std::string& profile, WallTime now, std::chrono::nanoseconds now_boot);
  void end_expired_day(const std::string& profile, WallTime now, std::chrono::nanoseconds now_boot);
  bool record_ended_day(const std::string& profile, std::chrono::nanoseconds now_boot);
  void run_due_action(const std::optional<std::string>& profile, WallTime now, std::chrono::nanoseconds now_boot);
  void heartbeat(const TickReading& now);

  GuardContext c_;
  SessionGuardState s_;
};

// True when the login session is locked, not on the console or about to sleep, or a lock-screen
// application is in front (`lock_screen_in_front`, or the platform's answer when none is given). A
// lock no screen locker shows (`SessionState::locker_unseen`) is not taken here: the guard's tick
// believes it only while nobody uses the machine.
bool probe_os_session_locked(Platform& platform, std::optional<bool> lock_screen_in_front = std::nullopt);

inline constexpr std::chrono::seconds kBareLockQuiet{3};

// Whether a usage log is open: read from the store only when it changed since the last answer.
// A failed read counts as none and is not kept.
bool usage_log_open(GuardContext& c, SessionGuardState& s);

}  // namespace holvanta
