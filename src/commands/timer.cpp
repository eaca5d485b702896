#include "commands/timer.hpp"

#include "commands/command_events.hpp"
#include "commands/effects.hpp"
#include "commands/parent_auth.hpp"
#include "core/handle.hpp"
#include "core/main_thread.hpp"
#include "platform/platform.hpp"
#include "shell/shell.hpp"
#include "store/app_state.hpp"
#include "store/usage_logs.hpp"
#include "util/budget.hpp"
#include "util/counted_day.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

namespace {

std::string today_of(const Clock& clock) { return counted_today(clock); }

// A fresh day: remaining = the limit, everything else 0, not active.
DailyState fresh_day(std::string_view profile_id, std::string_view date, int32_t limit) {
  DailyState d;
  d.profile_id = std::string(profile_id);
  d.date = std::string(date);
  d.remaining_minutes = static_cast<double>(limit);
  return d;
}

// Today's day of `profile` brought up to date (created from today's limit when missing) and
// changed by `change`, in one transaction.
Result<DailyState> change_today(Database& db, const Clock& clock, const std::string& profile, const DayChange& change) {
  HV_ASSIGN(auto updated, update_day(db, clock, profile, today_of(clock), {.create = true}, change));
  if (!updated) return fail(kNoRowsText, ErrorKind::NoRows);  // today is created when missing
  return std::move(updated->day);
}

// Marks today active and opens a usage log unless the screen is locked or a log of any profile is
// already open (the session guard opens it when the screen unlocks).
Status start_counting(Database& db, const Clock& clock, bool session_locked, const std::string& profile,
                      const std::string& today, const std::string& now_text) {
  HV_CHECK(change_today(db, clock, profile, [&](DailyState& day, std::optional<int32_t>) -> Result<DayWrite> {
    day.is_active = true;
    if (session_locked) return DayWrite::Save;
    HV_ASSIGN(auto open, open_usage_log_id(db));
    if (!open) HV_CHECK(insert_usage_log(db, clock, profile, today, now_text));
    return DayWrite::Save;
  }));
  return {};
}

}  // namespace

Result<DailyState> load_today_state(AppState& state, const Clock& clock) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  return change_today(*state.db, clock, profile, save_as_recounted);
}

Status start_timer_core(const AppHandle& app, AppState& state) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  const WallTime now = app.clock->wall();
  const bool locked = app.process->session_flags.os_session_locked.load();
  HV_CHECK(start_counting(*state.db, *app.clock, locked, profile, counted_day(*app.clock, now),
                          timefmt::to_rfc3339_local(now)));
  push_state_and_nudge(app);
  return {};
}

Status stop_timer_core(const AppHandle& app, AppState& state) {
  auto profile = require_active_profile(state);
  if (!profile) return {};
  HV_CHECK(close_active_session(*state.db, *app.clock, *profile));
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
  HV_ASSIGN(auto day, load_today_state(state, *app.clock));
  return Json(daily_state_to_json(day));
}

Result<Json> start_timer(const AppHandle& app, AppState& state) {
  HV_CHECK(start_timer_core(app, state));
  return Json(nullptr);
}

Result<Json> stop_timer(const AppHandle& app, AppState& state) {
  HV_CHECK(stop_timer_core(app, state));
  return Json(nullptr);
}

Result<Json> pause_timer(const AppHandle& app, AppState& state) {
  auto profile = require_active_profile(state);
  if (!profile) return Json(nullptr);
  send_parent_notification(app, "time_paused", child_name_params(*state.db, *profile));
  HV_CHECK(close_active_session(*state.db, *app.clock, *profile));
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> resume_timer(const AppHandle& app, AppState& state) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  const WallTime now = app.clock->wall();
  send_parent_notification(app, "time_resumed", child_name_params(*state.db, profile));
  const bool locked = app.process->session_flags.os_session_locked.load();
  HV_CHECK(start_counting(*state.db, *app.clock, locked, profile, counted_day(*app.clock, now),
                          timefmt::to_rfc3339_local(now)));
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> add_time(const AppHandle& app, AppState& state, int32_t minutes) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  HV_ASSIGN(auto profile, require_active_profile(state));
  HV_CHECK(change_today(*state.db, *app.clock, profile, [&](DailyState& d, std::optional<int32_t>) {
    d.extra_minutes += minutes;
    d.remaining_minutes += minutes;
    return DayWrite::Save;
  }));
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> reduce_time(const AppHandle& app, AppState& state, int32_t minutes) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  HV_ASSIGN(auto profile, require_active_profile(state));
  HV_CHECK(change_today(*state.db, *app.clock, profile, [&](DailyState& d, std::optional<int32_t>) {
    const auto r = budget::reduce(d.extra_minutes, d.remaining_minutes, minutes);
    d.extra_minutes = r.extra_minutes;
    d.remaining_minutes = r.remaining_minutes;
    return DayWrite::Save;
  }));
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> set_manual_time(const AppHandle& app, AppState& state, int32_t minutes) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  HV_ASSIGN(auto profile, require_active_profile(state));
  HV_CHECK(change_today(*state.db, *app.clock, profile, [&](DailyState& day, std::optional<int32_t> limit) {
    day.manual_minutes = budget::manual_minutes_for_target(day, *limit, minutes);
    day.manual_limit = static_cast<double>(*limit);
    day.remaining_minutes = static_cast<double>(minutes);
    return DayWrite::Save;
  }));
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> reset_daily_state(const AppHandle& app, AppState& state) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  HV_ASSIGN(auto profile, require_active_profile(state));
  const std::string today = today_of(*app.clock);
  Database& db = *state.db;
  HV_CHECK(
      change_today(db, *app.clock, profile, [&](DailyState& day, std::optional<int32_t> limit) -> Result<DayWrite> {
        // The fresh day is not active: a running timer stops with it, or minutes would go on counting
        // while the page shows a stopped countdown.
        HV_CHECK(close_active_session(db, *app.clock, profile));
        day = fresh_day(profile, today, *limit);
        return DayWrite::Save;
      }));
  push_state_and_nudge(app);
  return Json(nullptr);
}

Result<Json> update_remaining_time(const AppHandle& app, AppState& state, double remaining_minutes,
                                   double /*used_minutes*/) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  Database& db = *state.db;
  const Clock& clock = *app.clock;
  // Only a counting day takes the page's figure, with its used minutes from the logs.
  bool active = false;
  HV_CHECK(update_day(db, clock, profile, today_of(clock), {.recount = Recount::UsedMinutes},
                      [&](DailyState& day, std::optional<int32_t>) -> Result<DayWrite> {
                        active = day.is_active;
                        if (!active) return DayWrite::Keep;
                        HV_ASSIGN(auto open, open_usage_log_id(db));
                        if (!open) return DayWrite::Keep;
                        day.remaining_minutes = remaining_minutes;
                        return DayWrite::Save;
                      }));
  return Json(active);
}

Result<Json> get_today_limit_minutes(const AppHandle& app, AppState& state) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  HV_ASSIGN(auto limit, effective_daily_limit(*state.db, *app.clock, profile));
  return Json(limit);
}

Result<Json> get_current_session_start(AppState& state) {
  HV_CHECK(require_active_profile(state));
  HV_ASSIGN(auto start, open_usage_log_start(*state.db));
  if (!start) return Json(nullptr);
  return Json(*start);
}

Result<Json> mark_time_expired(const AppHandle& app, AppState& state) {
  HV_CHECK(close_expired_session(app, state));
  return Json(nullptr);
}

namespace {

// The full-screen cover: the "screen" action, and what ends the day when the system refuses to log
// out or to power off.
void cover_screen(const AppHandle& app) {
  if (app.shell->has_window(kMainWindow)) {
    (void)app.shell->set_fullscreen(kMainWindow, true);
    (void)app.shell->set_always_on_top(kMainWindow, true);
  }
  // The parent hears of a locked screen once the expiry view is on it, not before. The shell keeps
  // the work: it must not keep the shell.
  AppHandle notifier = app;
  notifier.shell.reset();
  app.shell->when_window_up(kMainWindow,
                            [notifier] { send_parent_notification(notifier, "screen_locked", Json::object()); });
}

// Asks the system to log out or to power off. A refusal is logged and the full-screen cover ends the
// day instead; the page hears of it ("expired-action-failed" with the action) and stops saying that
// the computer is logging out.
void end_session(const AppHandle& app, const std::string& action) {
  auto refused = [app, action](const Status& outcome) {
    if (outcome) return;
    log::warn(log_target::kCommandsTimer, "[Timer] the {} was refused ({}); the full-screen cover ends the day",
              action == "logout" ? "log-out" : "shut-down", outcome.error().message);
    to_main(app, [app, action] {
      cover_screen(app);
      try {
        emit_wire_event(*app.shell, kExpiredActionFailed, ExpiredActionFailed{std::string(action)});
      } catch (...) {
        // The cover stands whether or not the page could be told.
      }
    });
  };
  if (action == "logout")
    app.platform->request_logout(refused);
  else
    app.platform->request_shutdown(refused);
}

}  // namespace

Result<Json> execute_time_expired_action(const AppHandle& app, AppState& state, std::string_view action) {
  const Status closed = close_expired_session(app, state);
  if (action == "logout" || action == "shutdown")
    end_session(app, std::string(action));
  else
    cover_screen(app);
  HV_CHECK(closed);
  return Json(nullptr);
}

}  // namespace holvanta
