#include "commands/weekly_schedule.hpp"

#include "commands/settings.hpp"
#include "store/app_state.hpp"
#include "store/profiles.hpp"
#include "util/json.hpp"

namespace holvanta {

namespace {

Result<std::string> schedule_profile(AppState& state) {
  HV_ASSIGN(auto profile, settings_profile(state));
  if (!profile) return fail(kNoActiveProfileText);
  return *profile;
}

}  // namespace

Result<Json> get_weekly_schedule(AppState& state) {
  HV_ASSIGN(auto profile, schedule_profile(state));
  HV_ASSIGN(auto entries, load_weekly_schedule(*state.db, profile));
  return wire_json(entries);
}

Result<Json> update_weekly_schedule(AppState& state, int32_t day, int32_t minutes, bool enabled) {
  HV_ASSIGN(auto profile, schedule_profile(state));
  HV_CHECK(save_weekly_schedule_day(*state.db, profile, day, minutes, enabled ? 1 : 0));
  return Json(nullptr);
}

}  // namespace holvanta
