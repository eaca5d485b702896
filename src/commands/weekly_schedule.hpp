// The weekly schedule of the settings profile, the reset of the device to its first-run state,
// clearing a profile's usage history, and start at login.
//
// - `get_weekly_schedule` / `update_weekly_schedule`: the settings profile (settings.hpp); "No
//   active profile" when there is none. Values are not validated here: a weekday outside 0..6 is
//   the store's constraint error.
// - `reset_database`: all usage logs and time requests go, the settings row returns to its first-run
//   values (PIN, question and answer cleared); profiles, days, pairing and the rest stay. One
//   transaction: all or nothing. Unguarded: the interface calls it when the backend unpairs.
// - `clear_usage_history` (parent-only): the active profile's usage logs and time requests, in one
//   transaction.
// - `set_autostart` / `is_autostart_enabled`: the login item through the shell.
// Main-thread bodies; nothing is pushed and no job bit is set.
#pragma once

#include <cstdint>

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class AppState;

Result<Json> get_weekly_schedule(AppState& state);
Result<Json> update_weekly_schedule(AppState& state, int32_t day, int32_t minutes, bool enabled);
Result<Json> reset_database(AppState& state);
Result<Json> clear_usage_history(const AppHandle& app, AppState& state);
Result<Json> set_autostart(const AppHandle& app, bool enable);
Result<Json> is_autostart_enabled(const AppHandle& app);

}  // namespace holvanta
