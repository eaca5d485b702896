#include "commands/lock.hpp"

#include "commands/parent_auth.hpp"
#include "core/handle.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "store/screen_lock.hpp"
#include "sync/cloud_calls.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

std::optional<std::string> peek_active_profile_id(const AppState& state) { return state.active_profile_id->get(); }

Result<Json> get_screen_lock(AppState& state) {
  auto profile = peek_active_profile_id(state);
  if (!profile) return wire_json(ScreenLock{});
  HV_ASSIGN(auto lock, load_screen_lock(*state.db, *profile));
  return wire_json(lock);
}

Result<Json> is_session_locked(const AppHandle& app) {
  return Json(app.process->session_flags.os_session_locked.load());
}

Result<Json> unlock_screen_with_pin(const AppHandle& app, AppState& state, std::string_view pin) {
  HV_ASSIGN(auto ok, verify_pin(state, *app.clock, pin, /*open_session=*/false));
  if (!ok) return Json(false);
  auto profile = peek_active_profile_id(state);
  if (!profile) return fail(kNoActiveProfileText);
  HV_CHECK(mark_screen_unlocked(*state.db, *profile, timefmt::to_rfc3339_utc(app.clock->wall())));
  HV_ASSIGN(auto config, load_device_config(*state.db));
  if (auto client = paired_client(config, app.process->transport_factory)) {
    auto sent = clear_screen_lock_in_cloud(*client, *profile);
    if (!sent)
      log::warn(log_target::kCommandsLock, "[Lock] Cloud unlock deferred to next sync: {}", sent.error().display());
  }
  nudge_sync(app.process->sync_signal);
  return Json(true);
}

}  // namespace holvanta
