#include "commands/auth.hpp"

#include "commands/parent_auth.hpp"
#include "commands/pin_policy.hpp"
#include "core/handle.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "store/settings.hpp"
#include "sync/cloud_calls.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/ids.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

Result<Json> is_pin_set(AppState& state) {
  HV_ASSIGN(auto has, has_pin_hash(*state.db));
  return Json(has);
}

Result<Json> verify_pin_cmd(const AppHandle& app, AppState& state, std::string_view pin) {
  HV_ASSIGN(auto ok, verify_pin(state, *app.clock, pin, /*open_session=*/true));
  return Json(ok);
}

Result<Json> get_secret_question(AppState& state) {
  HV_ASSIGN(auto question, load_secret_question(*state.db));
  if (!question) return Json(nullptr);
  return Json(*question);
}

Result<Json> verify_secret_answer(const AppHandle& app, AppState& state, std::string_view answer) {
  HV_CHECK(check_pin_lockout(state, *app.clock));
  HV_ASSIGN(auto hash, load_secret_answer_hash(*state.db));
  if (!hash) {
    record_pin_attempt(state, *app.clock, false, true);
    return Json(false);
  }
  HV_ASSIGN(auto matched, bcrypt_verify(pin_policy::normalise_secret_answer(answer), *hash));
  record_pin_attempt(state, *app.clock, matched, true);
  if (matched) state.parent_auth->with([&](ParentAuth& auth) { auth.recovery_answer = std::string(answer); });
  return Json(matched);
}

Result<Json> end_parent_session(AppState& state) {
  state.parent_auth->with([](ParentAuth& auth) {
    auth.session_until.reset();
    auth.recovery_answer.reset();
  });
  return Json(nullptr);
}

Result<Json> setup_pin(const AppHandle& app, AppState& state, std::string_view pin, std::string_view secret_question,
                       std::string_view secret_answer) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  if (!pin_policy::is_valid_pin(pin)) return fail(kInvalidPinLengthText);
  // An empty answer would let anyone who leaves the field blank reset the PIN.
  if (pin_policy::normalise_secret_answer(secret_answer).empty()) return fail(kInvalidSecretAnswerText);
  HV_ASSIGN(auto pin_hash, bcrypt_hash(pin, pin_policy::kBcryptCost));
  HV_ASSIGN(auto answer_hash, hash_secret_answer(secret_answer));
  HV_CHECK(save_pin_and_secret(*state.db, pin_hash, secret_question, answer_hash));
  record_pin_attempt(state, *app.clock, true, /*open_session=*/true);

  HV_ASSIGN(auto config, load_device_config(*state.db));
  if (auto client = paired_client(config, app.process->transport_factory)) {
    auto sent = set_parent_pin_in_cloud(*client, pin, std::string(secret_question), std::string(secret_answer),
                                        PinProof{PinProof::Kind::CurrentPin, std::string(pin)});
    if (!sent)
      log::warn(log_target::kCommandsAuth, "[Auth] Failed to push PIN + secret Q&A to cloud: {}",
                sent.error().display());
  }
  return Json(nullptr);
}

Result<Json> reset_pin(const AppHandle& app, AppState& state, std::string_view new_pin) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  if (!pin_policy::is_valid_pin(new_pin)) return fail(kInvalidPinLengthText);
  HV_ASSIGN(auto pin_hash, bcrypt_hash(new_pin, pin_policy::kBcryptCost));
  HV_CHECK(save_pin_hash(*state.db, pin_hash));
  std::optional<std::string> recovery =
      state.parent_auth->with([](ParentAuth& auth) { return std::exchange(auth.recovery_answer, std::nullopt); });

  HV_ASSIGN(auto config, load_device_config(*state.db));
  if (auto client = paired_client(config, app.process->transport_factory)) {
    std::optional<PinProof> proof;
    if (recovery) proof = PinProof{PinProof::Kind::RecoveryAnswer, *recovery};
    auto sent = set_parent_pin_in_cloud(*client, new_pin, std::nullopt, std::nullopt, proof);
    if (!sent)
      log::warn(log_target::kCommandsAuth, "[Auth] Failed to push new PIN to cloud: {}", sent.error().display());
  }
  return Json(nullptr);
}

}  // namespace holvanta
