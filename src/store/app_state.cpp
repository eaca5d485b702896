#include "store/app_state.hpp"

namespace holvanta {

AppState::AppState(std::shared_ptr<Database> database)
    : db(std::move(database)),
      quit_allowed(std::make_shared<Guarded<bool>>(false)),
      overlay_mode(std::make_shared<Guarded<bool>>(false)),
      active_profile_id(std::make_shared<Guarded<std::optional<std::string>>>()),
      frontend_is_ready(std::make_shared<Guarded<bool>>(false)),
      sync_in_progress(std::make_shared<std::atomic<bool>>(false)),
      parent_auth(std::make_shared<Guarded<ParentAuth>>()) {}

Result<std::string> require_active_profile(const AppState& state) {
  auto id = state.active_profile_id->get();
  if (!id) return fail(kNoActiveProfileText);
  return *id;
}

}  // namespace holvanta
