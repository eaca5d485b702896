#include "commands/cloud_account.hpp"

#include "commands/parent_auth.hpp"
#include "core/handle.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "sync/cloud_calls.hpp"
#include "sync/supabase_client.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/json.hpp"

namespace holvanta {

namespace {

bool six_ascii_digits(std::string_view pin) {
  if (pin.size() != 6) return false;
  for (char c : pin)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

Result<Json> get_account_info(const AppHandle& app, AppState& state) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  HV_ASSIGN(auto config, load_device_config(*state.db));
  const auto client = paired_client(config, app.process->transport_factory);
  if (!client) return fail("not_registered");
  auto reply = client->device_rpc("device_get_account", Json::object(), ReadRule::Plain);
  if (!reply) return fail(reply.error().display());
  auto account = client->success(std::move(*reply), "unknown");
  if (!account) return fail(account.error().detail);
  return std::move(*account);
}

Result<Json> push_cloud_parent_pin(const AppHandle& app, AppState& state, std::string_view pin) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  if (!six_ascii_digits(pin)) return fail(kInvalidPinLengthText);
  HV_ASSIGN(auto config, load_device_config(*state.db));
  if (pairing_of(config) == Pairing::NotRegistered) return fail(kDeviceNotRegisteredText);
  const auto client = paired_client(config, app.process->transport_factory);
  if (!client) return fail("Missing device token");
  const PinProof same_pin{PinProof::Kind::CurrentPin, std::string(pin)};
  auto sent = set_parent_pin_in_cloud(*client, pin, std::nullopt, std::nullopt, same_pin);
  if (!sent) return fail(sent.error().display());
  return Json(true);
}

Result<Json> delete_cloud_profile(const AppHandle& app, AppState& state, std::string_view profile_id) {
  HV_ASSIGN(auto config, load_device_config(*state.db));
  HV_CHECK(require_paired(config));
  const auto client = paired_client(config, app.process->transport_factory);
  if (!client || !config.profile_id) return fail(kMissingDeviceConfigText);
  auto deleted = delete_profile_in_cloud(*client, profile_id);
  if (!deleted) return fail(deleted.error().display());
  return Json(true);
}

}  // namespace holvanta
