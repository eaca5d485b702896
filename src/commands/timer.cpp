#include "commands/timer.hpp"

#include "core/handle.hpp"
#include "commands/effects.hpp"
#include "commands/parent_auth.hpp"
#include "platform/platform.hpp"
#include "shell/shell.hpp"
#include "store/app_state.hpp"
#include "store/usage_logs.hpp"
#include "util/budget.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

namespace {

std::string today_of(const Clock& clock) { return timefmt::local_date(clock.wall()); }

Status as_status(const Error& e) { return std::unexpected(e); }

// A fresh day: remaining = the limit, everything else 0, not active.
DailyState fresh_day(std::string_view profile_id, std::string_view date, int32_t limit) {
  DailyState d;
  d.profile_id = std::string(profile_id);
  d.date = std::string(date);
  d.remaining_minutes = static_cast<double>(limit);
  return d;
}

// load_today_state for a given profile; the caller holds the database lock.
Result<DailyState> load_today_locked(Database& db, const Clock& clock, const std::string& profile) {
  const std::string today = today_of(clock);
  auto row = load_daily_state(db, clock, profile, today);
  if (!row) return std::unexpected(row.error());
  DailyState day;
  if (*row) {
    day = std::move(**row);
  } else {
    auto limit = effective_daily_limit(db, clock, profile);
    if (!limit) return std::unexpected(limit.error());
    day = fresh_day(profile, today, *limit);
    auto off = day_off_timer_minutes(db, clock, profile, today);
    if (!off) return std::unexpected(off.error());
    day.off_timer_minutes = *off;
    if (auto st = save_daily_state(db, profile, day); !st) return std::unexpected(st.error());
  }
  auto used = used_minutes_for_day(db, clock, profile, today);
  if (!used) return std::unexpected(used.error());
  day.used_minutes = *used;
  auto limit = effective_daily_limit(db, clock, profile);
  if (!limit) return std::unexpected(limit.error());
  day.remaining_minutes = budget::remaining_minutes(day, *limit);
  if (auto st = save_daily_state(db, profile, day); !st) return std::unexpected(st.error());
  return day;
}

// Marks today active and opens a usage log unless the screen is locked or a log of any profile is
// already open (the session guard opens it when the screen unlocks).
Status start_counting(Database& db, const Clock& clock, bool session_locked, const std::string& profile,
                      const std::string& today, const std::string& now_text) {
  auto hold = db.lock();
  auto day = load_today_locked(db, clock, profile);
  if (!day) return as_status(day.error());
  day->is_active = true;
  if (auto st = save_daily_state(db, profile, *day); !st) return st;
  if (session_locked) return {};
  auto open = open_usage_log_id(db);
  if (!open) return as_status(open.error());
  if (*open) return {};
  auto inserted = insert_usage_log(db, profile, today, now_text);
  if (!inserted) return as_status(inserted.error());
  return {};
}

// Closes the open usage log and rewrites today as not active, with the remaining minutes
// recomputed.
Status stop_counting(Database& db, const Clock& clock, const std::string& profile) {
  auto hold = db.lock();
  if (auto st = close_active_session(db, clock, profile); !st) return st;
  auto row = load_daily_state(db, clock, profile, today_of(clock));
  if (!row) return as_status(row.error());
  if (!*row) return {};
  auto limit = effective_daily_limit(db, clock, profile);
  if (!limit) return as_status(limit.error());
  DailyState day = std::move(**row);
  day.remaining_minutes = budget::remaining_minutes(day, *limit);
  return save_daily_state(db, profile, day);
}

// Runs `change(day, limit)` on today's recomputed day under one hold and saves it.
template <typename Change>
Status change_today(AppState& state, const Clock& clock, const std::string& profile, Change&& change) {
  Database& db = *state.db;
  auto hold = db.lock();
  auto day = load_today_locked(db, clock, profile);
  if (!day) return as_status(day.error());
  change(*day);
  return save_daily_state(db, profile, *day);
}

Result<Json> null_or(const Status& st) {
  if (!st) return std::unexpected(st.error());
  return Json(nullptr);
}

}  // namespace

Result<DailyState> load_today_state(AppState& state, const Clock& clock) {
  auto profile = require_active_profile(state);
  if (!profile) return std::unexpected(profile.error());
  auto hold = state.db->lock();
  return load_today_locked(*state.db, clock, *profile);
}

Status start_timer_core(const AppHandle& app, AppState& state) {
  auto profile = require_active_profile(state);
  if (!profile) return as_status(profile.error());
  const WallTime now = app.clock->wall();
  const bool locked = app.process->session_flags.os_session_locked.load();
  if (auto st = start_counting(*state.db, *app.clock, locked, *profile, timefmt::local_date(now),
                               timefmt::to_rfc3339_local(now));
      !st) {
    return st;
  }
  push_state_and_nudge(app);
  return {};
}

Status stop_timer_core(const AppHandle& app, AppState& state) {
  auto profile = require_active_profile(state);
  if (!profile) return {};
  if (auto st = stop_counting(*state.db, *app.clock, *profile); !st) return st;
  push_state_and_nudge(app);
  return {};
}

Status close_expired_session(const AppHandle& app, AppState& state) {
  Status result = state.active_profile_id->with([&](std::optional<std::string>& id) -> Status {
    if (!id) return {};
    auto st = close_active_session(*state.db, *app.clock, *id);
    if (!st) log::eprint("[Expired] close_active_session failed: {}", st.error().message);
    return st;
  });
  push_state_and_nudge(app);
  return result;
}

Result<Json> get_daily_state(const AppHandle& app, AppState& state) {
  auto day = load_today_state(state, *app.clock);
  if (!day) return std::unexpected(day.error());
  return Json(daily_state_to_json(*day));
}

Result<Json> start_timer(const AppHandle& app, AppState& state) { return null_or(start_timer_core(app, state)); }

Result<Json> stop_timer(const AppHandle& app, AppState& state) { return null_or(stop_timer_core(app, state)); }

Result<Json> pause_timer(const AppHandle& app, AppState& state) {
  auto profile = require_active_profile(state);
  if (!profile) return Json(nullptr);
  send_parent_notification(app, "time_paused", child_name_params(*state.db, *profile));
  if (auto st = stop_counting(*state.db, *app.clock, *profile); !st) return std::unexpected(st.error());
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> resume_timer(const AppHandle& app, AppState& state) {
  auto profile = require_active_profile(state);
  if (!profile) return std::unexpected(profile.error());
  const WallTime now = app.clock->wall();
  send_parent_notification(app, "time_resumed", child_name_params(*state.db, *profile));
  const bool locked = app.process->session_flags.os_session_locked.load();
  if (auto st = start_counting(*state.db, *app.clock, locked, *profile, timefmt::local_date(now),
                               timefmt::to_rfc3339_local(now));
      !st) {
    return std::unexpected(st.error());
  }
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> add_time(const AppHandle& app, AppState& state, int32_t minutes) {
  if (auto st = require_parent_auth(state, *app.clock); !st) return std::unexpected(st.error());
  auto profile = require_active_profile(state);
  if (!profile) return std::unexpected(profile.error());
  auto st = change_today(state, *app.clock, *profile, [&](DailyState& d) {
    d.extra_minutes += minutes;
    d.remaining_minutes += minutes;
  });
  if (!st) return std::unexpected(st.error());
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> reduce_time(const AppHandle& app, AppState& state, int32_t minutes) {
  if (auto st = require_parent_auth(state, *app.clock); !st) return std::unexpected(st.error());
  auto profile = require_active_profile(state);
  if (!profile) return std::unexpected(profile.error());
  auto st = change_today(state, *app.clock, *profile, [&](DailyState& d) {
    const auto r = budget::reduce(d.extra_minutes, d.remaining_minutes, minutes);
    d.extra_minutes = r.extra_minutes;
    d.remaining_minutes = r.remaining_minutes;
  });
  if (!st) return std::unexpected(st.error());
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> set_manual_time(const AppHandle& app, AppState& state, int32_t minutes) {
  if (auto st = require_parent_auth(state, *app.clock); !st) return std::unexpected(st.error());
  auto profile = require_active_profile(state);
  if (!profile) return std::unexpected(profile.error());
  Database& db = *state.db;
  Status st;
  {
    auto hold = db.lock();
    auto limit = effective_daily_limit(db, *app.clock, *profile);
    if (!limit) return std::unexpected(limit.error());
    auto day = load_today_locked(db, *app.clock, *profile);
    if (!day) return std::unexpected(day.error());
    day->manual_minutes = budget::manual_minutes_for_target(*day, *limit, minutes);
    day->manual_limit = static_cast<double>(*limit);
    day->remaining_minutes = static_cast<double>(minutes);
    st = save_daily_state(db, *profile, *day);
  }
  if (!st) return std::unexpected(st.error());
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> reset_daily_state(const AppHandle& app, AppState& state) {
  if (auto st = require_parent_auth(state, *app.clock); !st) return std::unexpected(st.error());
  auto profile = require_active_profile(state);
  if (!profile) return std::unexpected(profile.error());
  const std::string today = today_of(*app.clock);
  Database& db = *state.db;
  {
    auto hold = db.lock();
    auto limit = effective_daily_limit(db, *app.clock, *profile);
    if (!limit) return std::unexpected(limit.error());
    // The fresh day is not active: a running timer stops with it, or minutes would go on counting
    // while the page shows a stopped countdown.
    if (auto st = close_active_session(db, *app.clock, *profile); !st) return std::unexpected(st.error());
    if (auto st = save_daily_state(db, *profile, fresh_day(*profile, today, *limit)); !st) {
      return std::unexpected(st.error());
    }
  }
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> update_remaining_time(const AppHandle& app, AppState& state, double remaining_minutes, double /*used_minutes*/) {
  auto profile = require_active_profile(state);
  if (!profile) return std::unexpected(profile.error());
  Database& db = *state.db;
  const Clock& clock = *app.clock;
  const std::string today = today_of(clock);
  auto hold = db.lock();
  auto used = used_minutes_for_day(db, clock, *profile, today);
  if (!used) return std::unexpected(used.error());
  auto row = load_daily_state(db, clock, *profile, today);
  if (!row) return std::unexpected(row.error());
  if (!*row || !(*row)->is_active) return Json(false);
  auto open = open_usage_log_id(db);
  if (!open) return std::unexpected(open.error());
  if (!*open) return Json(true);
  DailyState day = std::move(**row);
  day.remaining_minutes = remaining_minutes;
  day.used_minutes = *used;
  if (auto st = save_daily_state(db, *profile, day); !st) return std::unexpected(st.error());
  return Json(true);
}

Result<Json> get_today_limit_minutes(const AppHandle& app, AppState& state) {
  auto profile = require_active_profile(state);
  if (!profile) return std::unexpected(profile.error());
  auto limit = effective_daily_limit(*state.db, *app.clock, *profile);
  if (!limit) return std::unexpected(limit.error());
  return Json(*limit);
}

Result<Json> get_current_session_start(AppState& state) {
  auto profile = require_active_profile(state);
  if (!profile) return std::unexpected(profile.error());
  Database& db = *state.db;
  auto hold = db.lock();
  auto open = open_usage_log_id(db);
  if (!open) return std::unexpected(open.error());
  if (!*open) return Json(nullptr);
  auto start = usage_log_start_time(db, **open);
  if (!start) return std::unexpected(start.error());
  if (!*start) return Json(nullptr);
  return Json(**start);
}

Result<Json> mark_time_expired(const AppHandle& app, AppState& state) {
  return null_or(close_expired_session(app, state));
}

Result<Json> execute_time_expired_action(const AppHandle& app, AppState& state, std::string_view action) {
  const Status closed = close_expired_session(app, state);
  // The requests return at once; what becomes of them is never reported.
  if (action == "logout") {
    if (app.platform) app.platform->request_logout();
  } else if (action == "shutdown") {
    if (app.platform) app.platform->request_shutdown();
  } else {
    send_parent_notification(app, "screen_locked", Json::object());
    if (app.shell->has_window(kMainWindow)) {
      (void)app.shell->set_fullscreen(kMainWindow, true);
      (void)app.shell->set_always_on_top(kMainWindow, true);
    }
  }
  return null_or(closed);
}

}  // namespace holvanta
