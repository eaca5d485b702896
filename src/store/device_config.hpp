// The device configuration row (`device_config`, id 1): pairing with the family account and the
// backend credentials.
//
// Each function takes the database lock for its whole work; `clear_device_registration` runs its
// two updates in one transaction, so no reader sees the registration cleared while the settings row
// still names the old profiles. `updated_at` and `last_sync_at` are local RFC 3339 text from the
// given clock.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/database.hpp"
#include "util/clock.hpp"
#include "util/wire.hpp"

namespace holvanta {

struct DeviceConfig {
  std::optional<std::string> device_id;
  std::optional<std::string> device_token;
  std::optional<std::string> profile_id;
  std::optional<std::string> family_id;
  bool is_registered = false;     // true only when the stored integer is 1; NULL fails the read
  std::string supabase_url;       // empty when never set
  std::string supabase_anon_key;  // empty when never set
  std::optional<std::string> last_sync_at;

  // Usable for cloud calls: registered with a device id and a device token.
  bool paired() const { return is_registered && device_id && device_token; }
  bool operator==(const DeviceConfig&) const = default;
};

// {"deviceId","deviceToken","profileId","familyId","isRegistered","supabaseUrl","supabaseAnonKey",
//  "lastSyncAt"}
Json device_config_to_json(const DeviceConfig& c);

// Described by the table that writes and reads it (store/device_config.cpp).
template <>
struct Wire<DeviceConfig> {
  static Json type(WireRecords& records);
  static Json write(const DeviceConfig& c) { return device_config_to_json(c); }
};

Result<DeviceConfig> load_device_config(Database& db);
Status save_supabase_credentials(Database& db, const Clock& clock, std::string_view url, std::string_view anon_key);
Status save_device_registration(Database& db, const Clock& clock, std::string_view device_id,
                                std::string_view device_token, const std::optional<std::string>& profile_id,
                                std::string_view family_id);
// A pairing: the backend's URL and key with the registration made there, both or neither (one
// transaction).
Status save_pairing(Database& db, const Clock& clock, std::string_view url, std::string_view anon_key,
                    std::string_view device_id, std::string_view device_token,
                    const std::optional<std::string>& profile_id, std::string_view family_id);
Status set_last_sync_at(Database& db, const Clock& clock);
// Writes the whole row as `config` has it (a pairing carried over from a store set aside).
Status restore_device_config(Database& db, const Clock& clock, const DeviceConfig& config);
// Clears ids, token, last sync and registered (keeping URL and key), and the settings row's last
// active and auto-login profile ids.
Status clear_device_registration(Database& db, const Clock& clock);
// The same, only while the registration still holds `device_token` (the one a sync pass began
// with): a pairing made meanwhile is kept. Answers whether the registration was cleared.
Result<bool> clear_device_registration_of(Database& db, const Clock& clock, std::string_view device_token);

}  // namespace holvanta
