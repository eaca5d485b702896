#include "commands/data_reset.hpp"

#include "core/handle.hpp"
#include "commands/parent_auth.hpp"
#include "store/app_state.hpp"
#include "store/data_reset.hpp"
#include "util/json.hpp"

namespace holvanta {

Result<Json> reset_database(AppState& state) {
  if (auto st = reset_to_first_run(*state.db); !st) return std::unexpected(st.error());
  return Json(nullptr);
}

Result<Json> clear_usage_history(const AppHandle& app, AppState& state) {
  if (auto st = require_parent_auth(state, *app.clock); !st) return std::unexpected(st.error());
  auto profile = require_active_profile(state);
  if (!profile) return std::unexpected(profile.error());
  if (auto st = delete_usage_history(*state.db, *profile); !st) return std::unexpected(st.error());
  return Json(nullptr);
}

}  // namespace holvanta
