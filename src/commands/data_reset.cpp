#include "commands/data_reset.hpp"

#include "commands/parent_auth.hpp"
#include "core/handle.hpp"
#include "store/app_state.hpp"
#include "store/data_reset.hpp"
#include "util/json.hpp"

namespace holvanta {

Result<Json> reset_database(AppState& state) {
  HV_CHECK(reset_to_first_run(*state.db));
  return Json(nullptr);
}

Result<Json> clear_usage_history(const AppHandle& app, AppState& state) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  HV_ASSIGN(auto profile, require_active_profile(state));
  HV_CHECK(delete_usage_history(*state.db, profile));
  return Json(nullptr);
}

}  // namespace holvanta
