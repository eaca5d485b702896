// The device-configuration commands and the on-demand settings pull.
//
// - `get_device_config`: the stored pairing configuration as {"deviceId", "deviceToken",
//   "profileId", "familyId", "isRegistered", "supabaseUrl", "supabaseAnonKey", "lastSyncAt"}.
// - `is_device_registered`: true only when registered and a device id is stored.
// - `record_app_event`: one of the usage events "first_open", "onboarding_complete", "paired" to
//   the backend named by the arguments, without a device token. Another event name, or an empty URL
//   or key, answers null and sends nothing. A URL that is neither https nor plain http to a
//   loopback host is refused. A failed send is logged ("[Funnel] record_app_event {} failed: {}")
//   and answered with the client's error text, so the interface keeps the event and offers it
//   again; null means the backend took it.
// - `pull_cloud_settings`: the settings pull and then the weekly-schedule pull (whose outcome is
//   dropped) for the active profile, else the stored one; answers whether a configuration was
//   applied. "Device not registered", "Missing device configuration" (device id, token or stored
//   profile id missing), or the pull's SyncError text. Does not take the sync-in-progress flag.
// Store failures answer the store's text.
#pragma once

#include <string_view>

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class AppState;

Result<Json> get_device_config(AppState& state);
Result<Json> is_device_registered(AppState& state);
Result<Json> record_app_event(const AppHandle& app, std::string_view supabase_url, std::string_view supabase_anon_key,
                              std::string_view install_id, std::string_view event);
Result<Json> pull_cloud_settings(const AppHandle& app, AppState& state);

}  // namespace holvanta
