// The screen-lock commands: the parent's lock of the active profile, the operating system's own
// session lock, and lifting the parent's lock on the device with the parent PIN.
//
// `unlock_screen_with_pin` checks the PIN through the lock-out but opens no parent session; a
// correct PIN always unlocks locally before any network step, and a backend that cannot be reached
// is logged ("[Lock] Cloud unlock deferred to next sync: {}") and caught up by the next
// configuration pull. Errors: "pin_locked:{}", "No active profile", the store's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class AppState;
// A copy of the active profile id; none when no profile is active.
std::optional<std::string> peek_active_profile_id(const AppState& state);

Result<Json> get_screen_lock(AppState& state);
Result<Json> is_session_locked(const AppHandle& app);
Result<Json> unlock_screen_with_pin(const AppHandle& app, AppState& state, std::string_view pin);

}  // namespace holvanta
