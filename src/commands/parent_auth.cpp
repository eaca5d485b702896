#include "commands/parent_auth.hpp"

#include <limits>
#include <optional>

#include "commands/pin_policy.hpp"
#include "store/app_state.hpp"
#include "store/settings.hpp"
#include "util/ids.hpp"

namespace holvanta {

Status require_parent_auth(AppState& state, const Clock& clock) {
  HV_ASSIGN(auto has_pin, has_pin_hash(*state.db));
  if (!has_pin) return {};
  const MonoTime now = clock.monotonic();
  const bool live = state.parent_auth->with([&](ParentAuth& auth) {
    if (auth.session_until && *auth.session_until > now) {
      auth.session_until = now + pin_policy::kSessionLength;
      return true;
    }
    return false;
  });
  if (!live) return fail(kParentAuthRequiredText);
  return {};
}

Status check_pin_lockout(AppState& state, const Clock& clock) {
  const MonoTime now = clock.monotonic();
  const std::optional<MonoTime> until = state.parent_auth->with([](ParentAuth& auth) { return auth.locked_until; });
  if (until && *until > now) return fail(pin_policy::pin_locked_text(pin_policy::whole_seconds_left(*until, now)));
  return {};
}

void record_pin_attempt(AppState& state, const Clock& clock, bool success, bool open_session) {
  const MonoTime now = clock.monotonic();
  state.parent_auth->with([&](ParentAuth& auth) {
    if (success) {
      auth.failed_attempts = 0;
      auth.locked_until.reset();
      if (open_session) auth.session_until = now + pin_policy::kSessionLength;
      return;
    }
    if (auth.failed_attempts < std::numeric_limits<uint32_t>::max()) ++auth.failed_attempts;
    if (auto lock = pin_policy::lockout_after_failures(auth.failed_attempts)) auth.locked_until = now + *lock;
  });
}

Result<bool> verify_pin(AppState& state, const Clock& clock, std::string_view pin, bool open_session) {
  HV_CHECK(check_pin_lockout(state, clock));
  if (!pin_policy::is_valid_pin(pin)) return false;
  HV_ASSIGN(auto hash, load_pin_hash(*state.db));
  if (!hash) {
    record_pin_attempt(state, clock, false, open_session);
    return false;
  }
  HV_ASSIGN(auto matched, bcrypt_verify(pin, *hash));
  record_pin_attempt(state, clock, matched, open_session);
  return matched;
}

Result<std::string> hash_secret_answer(std::string_view answer) {
  return bcrypt_hash(pin_policy::normalise_secret_answer(answer), pin_policy::kBcryptCost);
}

}  // namespace holvanta
