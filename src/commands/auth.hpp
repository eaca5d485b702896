// The parent PIN, the secret question and the parent session: the seven commands of the web
// interface's PIN set-up, PIN entry and PIN recovery pages.
//
// The PIN and the secret answer are hashed with bcrypt (cost 12) and never logged, returned or
// emitted; only their hashes are stored. The session and the lock-out are the in-memory
// `ParentAuth` of `AppState` (see parent_auth.hpp). When the device is paired, a new PIN is also
// sent to the backend; a failed send is logged as a warning and the command still succeeds.
//
// Errors (reply texts): "parent_auth_required", "invalid_pin_length", "invalid_secret_answer"
// (an empty or blank answer at set-up), "pin_locked:{}", and the store's or the hashing error's
// text. `is_pin_set`, `verify_pin_cmd`, `get_secret_question`, `verify_secret_answer` and
// `end_parent_session` run on the main thread; `reset_pin` and `setup_pin` as tasks (bcrypt is slow).
#pragma once

#include <string_view>

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class AppState;

inline constexpr const char* kInvalidSecretAnswerText = "invalid_secret_answer";
Result<Json> is_pin_set(AppState& state);
Result<Json> verify_pin_cmd(const AppHandle& app, AppState& state, std::string_view pin);
Result<Json> get_secret_question(AppState& state);
Result<Json> verify_secret_answer(const AppHandle& app, AppState& state, std::string_view answer);
Result<Json> end_parent_session(AppState& state);
Result<Json> reset_pin(const AppHandle& app, AppState& state, std::string_view new_pin);
Result<Json> setup_pin(const AppHandle& app, AppState& state, std::string_view pin, std::string_view secret_question,
                       std::string_view secret_answer);

}  // namespace holvanta
