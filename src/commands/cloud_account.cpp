#include "commands/cloud_account.hpp"

#include "core/handle.hpp"
#include "commands/parent_auth.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "sync/cloud_calls.hpp"
#include "sync/supabase_client.hpp"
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
  if (auto st = require_parent_auth(state, *app.clock); !st) return std::unexpected(st.error());
  auto config = load_device_config(*state.db);
  if (!config) return std::unexpected(config.error());
  if (!config->device_token || !config->is_registered) return fail("not_registered");
  auto reply = client_from_config(*config, new_transport(app.process->transport_factory)).device_rpc("device_get_account", Json::object(), ReadRule::Plain);
  if (!reply) return fail(reply.error().display());
  if (reply->is_object()) {
    auto ok = reply->find("success");
    if (ok != reply->end() && ok->is_boolean() && ok->get<bool>()) return std::move(*reply);
    auto err = reply->find("error");
    if (err != reply->end() && err->is_string()) return fail(err->get<std::string>());
  }
  return fail("unknown");
}

Result<Json> push_cloud_parent_pin(const AppHandle& app, AppState& state, std::string_view pin) {
  if (auto st = require_parent_auth(state, *app.clock); !st) return std::unexpected(st.error());
  if (!six_ascii_digits(pin)) return fail(kInvalidPinLengthText);
  auto config = load_device_config(*state.db);
  if (!config) return std::unexpected(config.error());
  if (!config->is_registered) return fail("Device not registered");
  if (!config->device_token) return fail("Missing device token");
  const PinProof same_pin{PinProof::Kind::CurrentPin, std::string(pin)};
  auto sent = set_parent_pin_in_cloud(client_from_config(*config, new_transport(app.process->transport_factory)), pin, std::nullopt, std::nullopt, same_pin);
  if (!sent) return fail(sent.error().display());
  return Json(true);
}

Result<Json> delete_cloud_profile(const AppHandle& app, AppState& state, std::string_view profile_id) {
  auto config = load_device_config(*state.db);
  if (!config) return std::unexpected(config.error());
  if (!config->is_registered) return fail("Device not registered");
  if (!config->device_id || !config->device_token || !config->profile_id) return fail("Missing device configuration");
  auto deleted = delete_profile_in_cloud(client_from_config(*config, new_transport(app.process->transport_factory)), profile_id);
  if (!deleted) return fail(deleted.error().display());
  return Json(true);
}

}  // namespace holvanta
