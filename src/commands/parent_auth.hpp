// The parent session, the PIN lock-out and the guard of every parent-only command.
//
// State lives in `AppState::parent_auth` (memory only) and the PIN and answer hashes in the settings
// row. Instants come from the monotonic clock of the given `Clock`, which stops while the machine
// sleeps. No function holds `parent_auth` and the database lock together, and none runs bcrypt
// under a lock. Thread-safe.
//
// Errors:
// - "parent_auth_required": a PIN is stored and no parent session is live;
// - "pin_locked:{seconds}": the lock-out is running (whole seconds left, at least 1);
// - the store's error text when the PIN or answer hash cannot be read;
// - the hashing error's text ("invalid hash") when a stored hash cannot be parsed.
#pragma once

#include <string>
#include <string_view>

#include "util/clock.hpp"
#include "util/error.hpp"

namespace holvanta {

class AppState;

inline constexpr const char* kParentAuthRequiredText = "parent_auth_required";
inline constexpr const char* kInvalidPinLengthText = "invalid_pin_length";

// Passes when no PIN is stored; otherwise only within a live parent session, which each pass
// extends to four hours from now.
Status require_parent_auth(AppState& state, const Clock& clock);

// Fails with "pin_locked:{}" while a lock-out runs.
Status check_pin_lockout(AppState& state, const Clock& clock);

// A success clears the failures and the lock-out (and opens the session when asked); a failure
// counts and, from the fifth in a row, locks further attempts.
void record_pin_attempt(AppState& state, const Clock& clock, bool success, bool open_session);

// Checks a PIN against the stored hash through the lock-out. A PIN that is not six digits answers
// false without counting; no stored hash counts as a failure.
Result<bool> verify_pin(AppState& state, const Clock& clock, std::string_view pin, bool open_session);

// bcrypt of the normalised answer.
Result<std::string> hash_secret_answer(std::string_view answer);

}  // namespace holvanta
