// Erasing what the agent kept, each in one transaction (all or nothing).
//
// - `reset_to_first_run`: every usage log and time request (and the legacy day table's rows) go,
//   and the settings row returns to its first-run values (PIN, question and answer cleared).
//   Profiles, days, pairing and the other settings stay.
// - `delete_usage_history`: the profile's usage logs and time requests.
#pragma once

#include <string_view>

#include "store/database.hpp"

namespace holvanta {

Status reset_to_first_run(Database& db);
Status delete_usage_history(Database& db, std::string_view profile_id);

}  // namespace holvanta
