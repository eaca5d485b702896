// The weekly schedule of the settings profile (settings.hpp).
//
// - `get_weekly_schedule` / `update_weekly_schedule`: "No active profile" when there is none.
//   Values are not validated here: a weekday outside 0..6 is the store's constraint error.
// Main-thread bodies; nothing is pushed and no job bit is set.
#pragma once

#include <cstdint>

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

class AppState;

Result<Json> get_weekly_schedule(AppState& state);
Result<Json> update_weekly_schedule(AppState& state, int32_t day, int32_t minutes, bool enabled);

}  // namespace holvanta
