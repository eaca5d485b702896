// What the commands of this area set off in the sync engine and for the parent.
//
// - `push_state_and_nudge`: the last step of every change of today's budget: starts the instant
//   daily-state push as a task and raises the job bits 0x063; waits for neither.
// - `raise_budget_job`: raises `JOB_BUDGET` (0x020) and wakes the scheduler.
// - `send_parent_notification`: hands a notification for the parent to the notification routine,
//   which sends it in the background and only while the device is paired.
// - `child_name_params`: {"child_name": name} of the profile with this id, or {} when the profile
//   list cannot be read or holds no such profile.
// None of them blocks or fails; thread-safe.
#pragma once

#include <string_view>

#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class Database;
class SyncSignal;

void push_state_and_nudge(const AppHandle& app);
void raise_budget_job(SyncSignal& signal);
void send_parent_notification(const AppHandle& app, std::string_view kind, const Json& params);
Json child_name_params(Database& db, std::string_view profile_id);

}  // namespace holvanta
