// The daily time budget and the usage timer: the commands through which the web interface reads
// the day, starts, stops, pauses and resumes the timer, changes the budget on the parent's behalf,
// reports its countdown and ends an expired day, and the cores the remote commands share.
//
// Every body works on the active profile of `AppState` and today's local date of the handle's
// clock. A read-modify-write of today's row is one store transaction (`update_day`), so a
// concurrent writer (the session guard, a sync step, another command) never loses its change;
// `parent_auth` is checked before it. Bodies that change the budget end with
// `push_state_and_nudge`.
//
// Errors are the reply's text: "No active profile", "parent_auth_required", or the store's text.
// The handle must carry `state`, `clock` and (for the pushes and notifications) `runtime`;
// `execute_time_expired_action` also uses `shell` and `platform`: "logout" and "shutdown" ask the
// system, and when it refuses (the answer comes later, on another thread) the refusal is logged, the
// full-screen cover of "screen" ends the day instead and the page hears "expired-action-failed"
// {"action"}; any other action is that cover at once. Main-thread bodies.
#pragma once

#include <cstdint>
#include <string_view>

#include "store/daily_state.hpp"
#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class AppState;

// Today's day of the active profile with the used minutes re-derived from the usage logs and the
// remaining minutes from the formula; created from the effective limit when missing; saved.
Result<DailyState> load_today_state(AppState& state, const Clock& clock);

Status start_timer_core(const AppHandle& app, AppState& state);
Status stop_timer_core(const AppHandle& app, AppState& state);
// Closes the active profile's session under the active-profile lock, then pushes and nudges in
// every case (also without a profile).
Status close_expired_session(const AppHandle& app, AppState& state);

// Command bodies.
Result<Json> get_daily_state(const AppHandle& app, AppState& state);
Result<Json> start_timer(const AppHandle& app, AppState& state);
Result<Json> stop_timer(const AppHandle& app, AppState& state);
Result<Json> pause_timer(const AppHandle& app, AppState& state);
Result<Json> resume_timer(const AppHandle& app, AppState& state);
Result<Json> add_time(const AppHandle& app, AppState& state, int32_t minutes);
Result<Json> reduce_time(const AppHandle& app, AppState& state, int32_t minutes);
Result<Json> set_manual_time(const AppHandle& app, AppState& state, int32_t minutes);
Result<Json> reset_daily_state(const AppHandle& app, AppState& state);
Result<Json> update_remaining_time(const AppHandle& app, AppState& state, double remaining_minutes,
                                   double used_minutes);
Result<Json> get_today_limit_minutes(const AppHandle& app, AppState& state);
Result<Json> get_current_session_start(AppState& state);
Result<Json> mark_time_expired(const AppHandle& app, AppState& state);
Result<Json> execute_time_expired_action(const AppHandle& app, AppState& state, std::string_view action);

}  // namespace holvanta
