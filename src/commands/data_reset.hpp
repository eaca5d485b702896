// Erasing what the agent kept: the reset of the device to its first-run state and clearing a
// profile's usage history.
//
// - `reset_database`: all usage logs and time requests go, the settings row returns to its first-run
//   values (PIN, question and answer cleared); profiles, days, pairing and the rest stay. One
//   transaction: all or nothing. Unguarded: the interface calls it when the backend unpairs.
// - `clear_usage_history` (parent-only): the active profile's usage logs and time requests, in one
//   transaction.
// Main-thread bodies; nothing is pushed and no job bit is set.
#pragma once

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class AppState;

Result<Json> reset_database(AppState& state);
Result<Json> clear_usage_history(const AppHandle& app, AppState& state);

}  // namespace holvanta
