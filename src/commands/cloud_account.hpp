// The parent's commands on the family account in the backend.
//
// - `get_account_info` (parent only): the reply of "device_get_account" as it came, when its
//   "success" is true. Errors: "parent_auth_required", "not_registered" (not registered or no device
//   token; nothing sent), "HTTP request failed: {}", "API error: {}", the reply's "error" text
//   (also an empty one) or "unknown".
// - `push_cloud_parent_pin` (parent only): a PIN of exactly six ASCII digits ("invalid_pin_length"
//   otherwise) to the family account, with the same PIN as the proof; true. Errors:
//   "Device not registered", "Missing device token", the client error's text.
// - `delete_cloud_profile`: deletes a child profile in the family account; true for any 2xx JSON
//   reply. Errors: "Device not registered", "Missing device configuration" (device id, token or
//   stored profile id missing), the client error's text.
// Parent authorisation is checked before anything else. Each reads the store once and holds no lock
// across its request; store failures answer the store's text. Tasks.
#pragma once

#include <string_view>

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class AppState;

Result<Json> get_account_info(const AppHandle& app, AppState& state);
Result<Json> push_cloud_parent_pin(const AppHandle& app, AppState& state, std::string_view pin);
Result<Json> delete_cloud_profile(const AppHandle& app, AppState& state, std::string_view profile_id);

}  // namespace holvanta
