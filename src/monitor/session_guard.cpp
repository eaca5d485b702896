#include "monitor/session_guard.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "core/session_flags.hpp"
#include "monitor/day_budget.hpp"
#include "monitor/eye_break.hpp"
#include "monitor/foreground.hpp"
#include "monitor/idle_pause.hpp"
#include "monitor/media_owner.hpp"
#include "monitor/monitor_effects.hpp"
#include "monitor/monitor_events.hpp"
#include "monitor/off_timer.hpp"
#include "platform/platform.hpp"
#include "store/app_state.hpp"
#include "store/counting_day.hpp"
#include "store/database.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "store/usage_logs.hpp"
#include "util/counted_day.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;
constexpr seconds kHeartbeatEvery{10};
constexpr seconds kSettingsEvery{10};
constexpr seconds kMediaEvery{3};
constexpr seconds kRecordEndEvery{10};

const char* on_off(bool on) { return on ? "on" : "off"; }

std::string clock_text(WallTime t) {
  const std::tm tm = timefmt::local_tm(t);
  char buf[16];
  std::strftime(buf, sizeof(buf), "%H:%M:%S", &tm);
  return buf;
}

bool waits_for_countdown(const std::string& action) { return action == "logout" || action == "shutdown"; }

}  // namespace

namespace {

// Locked by what nobody in the session can fake (a locker showing the lock, another session on the
// screen, a sleep) or by a lock screen in front.
bool surely_locked(const std::optional<SessionState>& session, Platform& platform,
                   std::optional<bool> lock_screen_in_front) {
  if (session) {
    if ((session->screen_locked && !session->locker_unseen) || !session->on_console || session->preparing_for_sleep) {
      return true;
    }
  }
  if (lock_screen_in_front) return *lock_screen_in_front;
  auto front = foreground_app_from(platform.frontmost_app());
  return front && is_lock_screen_id(front->app_id);
}

}  // namespace

bool probe_os_session_locked(Platform& platform, std::optional<bool> lock_screen_in_front) {
  return surely_locked(platform.session_state(), platform, lock_screen_in_front);
}

std::pair<bool, WallTime> SessionGuard::probe_lock(std::optional<bool> lock_screen_in_front, WallTime now,
                                                   nanoseconds now_boot) {
  const auto session = c_.platform.session_state();
  if (surely_locked(session, c_.platform, lock_screen_in_front)) {
    // A flag believed late keeps its start when a locker shows up.
    const WallTime at = s_.bare_lock && s_.bare_lock->believed ? s_.bare_lock->since : now;
    s_.bare_lock.reset();
    return {true, at};
  }
  if (!session || !session->screen_locked) {
    s_.bare_lock.reset();
    return {false, now};
  }
  const bool believed = believe_bare_lock(now, now_boot);
  return {believed, believed ? s_.bare_lock->since : now};
}

bool SessionGuard::believe_bare_lock(WallTime now, nanoseconds now_boot) {
  if (!s_.bare_lock) s_.bare_lock = SessionGuardState::BareLock{now, now_boot};
  auto& lock = *s_.bare_lock;
  if (lock.contradicted) return false;
  const char* use = nullptr;
  const auto idle = c_.platform.idle_seconds();
  if (idle && std::isfinite(*idle) && *idle >= 0 && *idle < 1e9 &&
      now_boot - std::chrono::duration_cast<nanoseconds>(std::chrono::duration<double>(*idle)) >
          lock.since_boot + seconds(1)) {
    use = "input arrives";
  } else if (!lock.media_read_at || now_boot - *lock.media_read_at >= kMediaEvery) {
    lock.media_read_at = now_boot;
    auto holders = c_.platform.display_sleep_assertion_holders();
    if (holders && find_media_owner(*holders)) use = "media is playing";
  }
  if (use) {
    lock.contradicted = true;
    log::warn(log_target::kSessionGuard,
              "[SessionGuard] The session is marked locked, but no screen locker is active and {}: counted as use",
              use);
    return false;
  }
  if (!lock.believed && now_boot - lock.since_boot < kBareLockQuiet) return false;
  lock.believed = true;
  return true;
}

bool usage_log_open(GuardContext& c, SessionGuardState& s) {
  Database& db = *c.state.db;
  const int64_t changes = total_changes(db);
  if (s.open_log && s.open_log->changes == changes) return s.open_log->open;
  auto open = open_usage_log_id(db);
  if (!open) {
    s.open_log.reset();
    return false;
  }
  s.open_log = SessionGuardState::OpenLog{changes, open->has_value()};
  return s.open_log->open;
}

SessionGuard::SessionGuard(GuardContext context) : c_(context) {
  s_.last_tick = read_tick(c_.clock);
  s_.last_heartbeat = s_.last_tick.since_boot;
}

void SessionGuard::tick(std::optional<bool> lock_screen_in_front) {
  // 1. Clock.
  const TickReading reading = read_tick(c_.clock);
  const TickStep step = step_between(s_.last_tick, reading);
  const WallTime previous = s_.last_tick.wall;
  const WallTime now = reading.wall;
  s_.last_tick = reading;
  const bool is_break = step.is_break();

  // 2. Lock probe.
  const auto [locked, lock_at] = probe_lock(lock_screen_in_front, now, reading.since_boot);
  const bool was_locked = c_.flags.os_session_locked.exchange(locked);

  // 3. Profile.
  const std::optional<std::string> profile = c_.state.active_profile_id->get();
  Database& db = *c_.state.db;

  // 4-6. Timer gate, settings, idle pause.
  if (profile) {
    // A day ended but not yet written holds nothing to count or hold until it is written.
    const bool day_over = record_ended_day(*profile, reading.since_boot);
    if (!day_over) timer_gate(*profile, locked, was_locked, is_break, now, lock_at, previous);
    refresh_settings(*profile, reading.since_boot);
    run_idle_step(c_, s_, *profile, locked || is_break, now, reading.since_boot);
    if (!locked && !day_over) watch_allowance(*profile, now, reading.since_boot);
  } else {
    s_.unrecorded_end.reset();
    s_.pending_cut.reset();
    s_.resume_from.reset();
    if (c_.flags.idle_paused.load()) set_idle_paused(c_.flags, c_.effects, false);
    reset_media_marks(s_);
  }
  if (!locked) s_.lock_since.reset();

  // 7. Counting check.
  const bool log_open = usage_log_open(c_, s_);
  const bool overlay = c_.state.overlay_mode->get();

  // 8. Eye break.
  EyeBreakInput eye;
  eye.counting =
      profile && log_open && s_.eye_break_reminder && !locked && !overlay && !c_.flags.idle_paused.load() && !is_break;
  eye.elapsed = step.awake_elapsed;
  if (eye_break_step(s_.eye_active_seconds, s_.eye_idle_seconds, eye)) c_.effects.show_eye_break();

  // 9. Off-timer segments.
  OffTimerTick off;
  off.profile = profile;
  off.blocked = !profile || locked || c_.flags.idle_paused.load() || overlay || log_open;
  off.is_break = is_break;
  off.now = now;
  off.previous = previous;
  run_off_timer_step(db, off);

  // 10. Break log.
  if (step.sleep) {
    log::info(log_target::kSessionGuard,
              "[SessionGuard] {}s gap since last tick (sleep), cut the timer at the last tick", step.awake_elapsed);
  } else if (step.clock_change) {
    log::info(log_target::kSessionGuard,
              "[SessionGuard] Clock changed ({}s on the wall clock in {}s), cut the timer at the last tick",
              step.elapsed, step.awake_elapsed);
  } else if (step.stall) {
    log::warn(
        log_target::kSessionGuard,
        "[SessionGuard] {}s stall since last tick: the agent did not run while the machine was awake, counted as use",
        step.awake_elapsed);
  }

  // 11. Lock change.
  if (locked != was_locked) {
    log::info(log_target::kSessionGuard, "[SessionGuard] OS session {}", locked ? "locked" : "unlocked");
    emit_wire_event(c_.effects, kSessionLockChanged, locked);
    c_.effects.request_budget_push();
  }

  run_due_action(profile, now, reading.since_boot);

  // 12. Heartbeat.
  heartbeat(reading);
}

void SessionGuard::timer_gate(const std::string& profile, bool locked, bool was_locked, bool is_break, WallTime now,
                              WallTime lock_at, WallTime previous) {
  Database& db = *c_.state.db;
  if (locked && !s_.lock_since) s_.lock_since = lock_at;

  if (is_break) {
    // The time asleep (or the jump of the clock) is not use.
    s_.pending_cut = previous;
    s_.resume_from = now;
  } else if (locked && !was_locked) {
    s_.pending_cut = lock_at;
  } else if (!locked && was_locked) {
    s_.resume_from = now;
  } else if (locked && !s_.pending_cut && usage_log_open(c_, s_)) {
    // A log opened while the session was locked: nothing of it is use.
    s_.pending_cut = s_.lock_since;
  }

  if (s_.pending_cut) {
    if (auto st = suspend_usage_timer(db, c_.clock, profile, *s_.pending_cut); !st) {
      log::error(log_target::kSessionGuard, "[SessionGuard] Failed to suspend the timer: {}", st.error().message);
      return;  // counting resumes only once the cut is made
    }
    s_.pending_cut.reset();
  }
  if (!turn_the_day(profile, now, previous)) return;
  if (locked) {
    s_.resume_from.reset();
    return;
  }
  if (!s_.resume_from || c_.flags.idle_paused.load()) return;
  auto resumed = resume_usage_timer(db, c_.clock, profile, *s_.resume_from);
  if (!resumed) {
    log::error(log_target::kSessionGuard, "[SessionGuard] Failed to resume the timer: {}", resumed.error().message);
    return;
  }
  s_.resume_from.reset();
  if (*resumed) log::info(log_target::kSessionGuard, "[SessionGuard] Timer counting again");
}

bool SessionGuard::turn_the_day(const std::string& profile, WallTime now, WallTime previous) {
  const std::string today = counted_day(c_.clock, now);
  if (s_.days_checked && s_.days_checked->first == profile && s_.days_checked->second == today) return true;
  auto turned = roll_over_day(*c_.state.db, c_.clock, profile, now, counted_day(c_.clock, previous));
  if (!turned) {
    log::error(log_target::kSessionGuard, "[SessionGuard] Failed to start the new day: {}", turned.error().message);
    return false;
  }
  s_.days_checked = {profile, today};
  if (turned->carried) {
    log::info(log_target::kSessionGuard, "[SessionGuard] New day {}: the timer goes on{}", today,
              turned->log_cut ? ", the usage log cut at the start of the day" : "");
    emit_wire_event(c_.effects, kDailyStateChanged, std::string("new-day"));
    c_.effects.request_budget_push();
  } else if (turned->rolled_up) {
    log::info(log_target::kSessionGuard, "[SessionGuard] Closed an earlier day left active");
  }
  return true;
}

void SessionGuard::watch_allowance(const std::string& profile, WallTime now, nanoseconds now_boot) {
  Database& db = *c_.state.db;
  const int64_t changes = total_changes(db);
  if (!s_.allowance || s_.allowance->profile != profile || s_.allowance->changes != changes) {
    auto ends = allowance_ends_at(db, c_.clock, profile, now);
    if (!ends) {
      log::error(log_target::kSessionGuard, "[SessionGuard] Failed to read today's allowance: {}",
                 ends.error().message);
      s_.allowance.reset();
      return;
    }
    s_.allowance = SessionGuardState::Allowance{profile, changes, *ends};
  }
  if (s_.allowance->ends_at && now >= *s_.allowance->ends_at) end_expired_day(profile, now, now_boot);
}

void SessionGuard::end_expired_day(const std::string& profile, WallTime now, nanoseconds now_boot) {
  Database& db = *c_.state.db;
  // The cached end is confirmed on fresh figures: a command may have changed them since.
  auto ends = allowance_ends_at(db, c_.clock, profile, now);
  s_.allowance.reset();
  if (!ends || !*ends || now < **ends) return;
  bool ended = false;
  const Status st = c_.state.active_profile_id->with([&](std::optional<std::string>& id) -> Status {
    if (id != profile) return {};
    ended = true;
    return close_active_session(db, c_.clock, profile, now);
  });
  if (!ended) return;
  if (!st) {
    // The child's time is over whatever the disk says: the end is carried out now, written later.
    log::error(log_target::kSessionGuard,
               "[SessionGuard] Failed to record the end of the day: {}; it ends all the same", st.error().message);
    s_.unrecorded_end = SessionGuardState::UnrecordedEnd{profile, now, now_boot + kRecordEndEvery};
  }
  auto settings = load_profile_settings(db, profile);
  const std::string action = settings ? settings->time_expired_action : std::string("screen");
  log::info(log_target::kSessionGuard, "[SessionGuard] Today's allowance is used up: the day ended at {} ({})",
            clock_text(now), action);
  emit_wire_event(c_.effects, kDailyStateChanged, std::string("expired"));
  c_.effects.day_expired(action);
  if (waits_for_countdown(action)) {
    const int32_t minutes =
        settings && settings->time_expired_countdown_minutes > 0 ? settings->time_expired_countdown_minutes : 5;
    s_.due_action = SessionGuardState::DueAction{profile, counted_day(c_.clock, now), action,
                                                 now_boot + std::chrono::minutes(minutes)};
  }
}

bool SessionGuard::record_ended_day(const std::string& profile, nanoseconds now_boot) {
  if (!s_.unrecorded_end) return false;
  SessionGuardState::UnrecordedEnd& end = *s_.unrecorded_end;
  if (end.profile != profile) {
    s_.unrecorded_end.reset();
    return false;
  }
  if (now_boot < end.next_try) return true;
  const Status st = c_.state.active_profile_id->with([&](std::optional<std::string>& id) -> Status {
    if (id != profile) return {};
    return close_active_session(*c_.state.db, c_.clock, profile, end.at);
  });
  if (!st) {
    end.next_try = now_boot + kRecordEndEvery;
    return true;
  }
  log::info(log_target::kSessionGuard, "[SessionGuard] The end of the day at {} is recorded now", clock_text(end.at));
  s_.unrecorded_end.reset();
  return false;
}

void SessionGuard::run_due_action(const std::optional<std::string>& profile, WallTime now, nanoseconds now_boot) {
  if (!s_.due_action || now_boot < s_.due_action->due) return;
  const SessionGuardState::DueAction due = std::move(*s_.due_action);
  s_.due_action.reset();
  if (profile != due.profile || counted_day(c_.clock, now) != due.date) return;
  const ParentAuth auth = c_.state.parent_auth->get();
  if (auth.session_until && *auth.session_until > c_.clock.monotonic()) {
    log::info(log_target::kSessionGuard,
              "[SessionGuard] The expired day's {} is not carried out: a parent session is open", due.action);
    return;
  }
  auto expired = day_still_expired(*c_.state.db, c_.clock, due.profile, now);
  if (expired && !*expired && s_.unrecorded_end && s_.unrecorded_end->profile == due.profile) {
    // The end is not written yet, so the row still counts: the open log says whether time is left.
    auto ends = allowance_ends_at(*c_.state.db, c_.clock, due.profile, now);
    if (!ends)
      expired = std::unexpected(ends.error());
    else
      expired = !*ends || now >= **ends;
  }
  if (!expired) {
    log::error(log_target::kSessionGuard, "[SessionGuard] Failed to read today's allowance: {}",
               expired.error().message);
    return;
  }
  if (!*expired) return;
  log::info(log_target::kSessionGuard, "[SessionGuard] The expiry countdown ended: {}", due.action);
  c_.effects.carry_out_expired_action(due.action);
}

void SessionGuard::refresh_settings(const std::string& profile, nanoseconds now_boot) {
  if (s_.settings_profile_id == profile && s_.settings_read_at && now_boot - *s_.settings_read_at < kSettingsEvery) {
    return;
  }
  uint64_t threshold = 300;
  bool pause = false;
  bool eye = false;
  if (auto settings = load_profile_settings(*c_.state.db, profile)) {
    threshold = static_cast<uint64_t>(std::clamp<int64_t>(settings->idle_pause_seconds, 10, 3600));
    pause = settings->pause_on_idle;
    eye = settings->eye_break_reminder;
  }
  if (eye != s_.eye_break_reminder) {
    log::info(log_target::kSessionGuard, "[SessionGuard] Eye break reminder {}", on_off(eye));
    s_.eye_break_reminder = eye;
  }
  const bool same =
      s_.settings_profile_id == profile && s_.idle_threshold_seconds == threshold && s_.pause_on_idle == pause;
  if (!same) log::info(log_target::kSessionGuard, "[SessionGuard] Idle pause {} ({}s)", on_off(pause), threshold);
  s_.settings_profile_id = profile;
  s_.idle_threshold_seconds = threshold;
  s_.pause_on_idle = pause;
  s_.settings_read_at = now_boot;
}

void SessionGuard::heartbeat(const TickReading& now) {
  if (now.since_boot - s_.last_heartbeat < kHeartbeatEvery) return;
  s_.last_heartbeat = now.since_boot;
  Status st = record_heartbeat(*c_.state.db, timefmt::to_rfc3339_local(now.wall));
  if (!st) log::error(log_target::kSessionGuard, "[SessionGuard] Heartbeat failed: {}", st.error().message);
}

}  // namespace holvanta
