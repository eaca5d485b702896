// Pairing with a family account and leaving it.
//
// `pair_with_family`: registers this device with the backend ("register_device_with_code") using a new
// device token, and only when the backend accepts the code and answers a device id and a family id
// stores, in one transaction, the backend URL and key with the registration. A failed attempt of
// any kind stores nothing, so a paired device stays paired as it was; it answers a PairingResult
// with "success" false and the failure text:
//   "Invalid pairing code"                          (the backend's text names "Invalid or expired")
//   "Registration failed: {client error text}"      (transport, non-2xx, non-JSON)
//   "Registration failed: {reply error | Unknown error}"
//   "Registration failed: incomplete reply"         (accepted, but no device id or family id)
// The backend URL must already have passed `check_backend_url` (the command body checks it).
// After the registration: the child name (when the reply has one) becomes the settings' device
// name and completes onboarding; the reply's profile is created or renamed. A store failure there
// is the command's error text; what was written before stays.
//
// `unpair_from_family`: tells the backend when the device is registered (its answer ignored), clears
// the active profile and the monitor's profile, then clears the registration (URL and key stay).
// The parent-authorisation check is the command body's.
//
// Both run on a runtime worker; no lock is held across a backend call.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"
#include "util/json.hpp"
#include "util/json_record.hpp"
#include "util/wire.hpp"

namespace holvanta {

class ActivityMonitor;
class AppState;
class Clock;
class Transport;

struct PairingRequest {
  std::string code;
  std::string supabase_url;
  std::string supabase_anon_key;
};

struct PairingResult {
  bool success = false;
  std::optional<std::string> device_id;
  std::optional<std::string> profile_id;
  std::optional<std::string> family_id;
  std::optional<std::string> child_name;
  std::optional<std::string> error;

  static PairingResult failure(std::string text);
};

template <>
struct WireRecord<PairingResult> {
  static constexpr std::string_view name = "PairingResult";
  static constexpr auto fields = std::tuple{
      wire_field("success", &PairingResult::success),      wire_field("deviceId", &PairingResult::device_id),
      wire_field("profileId", &PairingResult::profile_id), wire_field("familyId", &PairingResult::family_id),
      wire_field("childName", &PairingResult::child_name), wire_field("error", &PairingResult::error),
  };
};

inline Json pairing_result_to_json(const PairingResult& r) { return wire_json(r); }

template <>
struct WireRecord<PairingRequest> {
  static constexpr std::string_view name = "PairingRequest";
  static constexpr auto fields = std::tuple{
      wire_field("code", &PairingRequest::code),
      wire_field("supabaseUrl", &PairingRequest::supabase_url),
      wire_field("supabaseAnonKey", &PairingRequest::supabase_anon_key),
  };
};
// An object with exactly the three string members, or an array of the three strings in order.
Result<PairingRequest> pairing_request_from_json(const Json& j);

template <>
struct JsonRecord<PairingRequest> {
  static constexpr std::string_view name = "PairingRequest";
  static Result<PairingRequest> decode(const Json& j) { return pairing_request_from_json(j); }
};

// The host name as the device name ("Unknown Device" when it cannot be read).
std::string device_host_name();

Result<PairingResult> pair_with_family(AppState& state, const Clock& clock, std::shared_ptr<Transport> http,
                                       const PairingRequest& request);
Status unpair_from_family(AppState& state, ActivityMonitor& monitor, const Clock& clock,
                          std::shared_ptr<Transport> http);

}  // namespace holvanta
