// The session guard: holds the usage timer while the child cannot be using the machine.
//
// One `tick()` a second on the "session-guard" thread (src/monitor/watcher_thread.hpp runs it). A
// tick, in order:
//    1. reads the clock (tick_time.hpp): a sleep or a clock change since the previous tick is a
//       *break*;
//    2. probes the session lock and swaps `os_session_locked`;
//    3. copies the active profile;
//    4. timer gate (with a profile): the open usage log is cut at the previous tick on a break and
//       at the lock tick on a lock, and counting resumes on an unlock or after a break when
//       unlocked. Counting is reconciled on every tick, not only on these edges: a failed cut or
//       resume is tried again on the next tick with its original time, and a log found open while
//       locked (opened by a command racing the lock) is cut at the lock time;
//    5. refreshes the cached profile settings (idle threshold 10..3600 s, idle pause, eye break)
//       every 10 s or when the profile changes;
//    6. idle pause with its media check (idle_pause.hpp); without a profile a standing pause is
//       lifted;
//    7-9. eye-break counter and off-timer segments (eye_break.hpp, off_timer.hpp);
//   10-11. logs a break, and on a lock change logs it, emits "session-lock-changed" and asks for the
//       daily-state push;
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
  std::optional<std::string> media_owner_logged;
  std::optional<WallTime> media_seen_at;
  std::optional<std::chrono::nanoseconds> assertions_read_at;  // since-boot

  // Eye break.
  int64_t eye_active_seconds = 0;
  int64_t eye_idle_seconds = 0;
};

class SessionGuard {
 public:
  explicit SessionGuard(GuardContext context);

  void tick();

  const SessionGuardState& state() const { return s_; }

 private:
  void timer_gate(const std::string& profile, bool locked, bool was_locked, bool is_break, WallTime now,
                  WallTime previous);
  void refresh_settings(const std::string& profile, std::chrono::nanoseconds now_boot);
  void heartbeat(const TickReading& now);

  GuardContext c_;
  SessionGuardState s_;
};

// True when the login session is locked, not on the console or about to sleep, or a lock-screen
// application is in front.
bool probe_os_session_locked(Platform& platform);

}  // namespace holvanta
