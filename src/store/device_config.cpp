#include "store/device_config.hpp"

#include "store/row_read.hpp"
#include "util/json.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

Json device_config_to_json(const DeviceConfig& c) {
  Json j;
  j["deviceId"] = json_or_null(c.device_id);
  j["deviceToken"] = json_or_null(c.device_token);
  j["profileId"] = json_or_null(c.profile_id);
  j["familyId"] = json_or_null(c.family_id);
  j["isRegistered"] = c.is_registered;
  j["supabaseUrl"] = c.supabase_url;
  j["supabaseAnonKey"] = c.supabase_anon_key;
  j["lastSyncAt"] = json_or_null(c.last_sync_at);
  return j;
}

Result<DeviceConfig> load_device_config(Database& db) {
  auto hold = db.lock();
  return hold->query_one<DeviceConfig>(
      "SELECT device_id, device_token, profile_id, family_id, is_registered, supabase_url, supabase_anon_key, "
      "last_sync_at FROM device_config WHERE id = 1",
      [](const sql::Statement& s) -> Result<DeviceConfig> {
        DeviceConfig c;
        HV_ASSIGN(c.device_id, s.opt_text(0));
        HV_ASSIGN(c.device_token, s.opt_text(1));
        HV_ASSIGN(c.profile_id, s.opt_text(2));
        HV_ASSIGN(c.family_id, s.opt_text(3));
        HV_ASSIGN(c.is_registered, detail::flag_is_one(s, 4));
        std::optional<std::string> text;
        HV_ASSIGN(text, s.opt_text(5));
        c.supabase_url = text.value_or("");
        HV_ASSIGN(text, s.opt_text(6));
        c.supabase_anon_key = text.value_or("");
        HV_ASSIGN(c.last_sync_at, s.opt_text(7));
        return c;
      });
}

Status save_supabase_credentials(Database& db, const Clock& clock, std::string_view url, std::string_view anon_key) {
  auto hold = db.lock();
  return detail::to_status(
      hold->execute("UPDATE device_config SET supabase_url = ?1, supabase_anon_key = ?2, updated_at = ?3 WHERE id = 1",
                    url, anon_key, timefmt::to_rfc3339_local(clock.wall())));
}

Status save_device_registration(Database& db, const Clock& clock, std::string_view device_id,
                                std::string_view device_token, const std::optional<std::string>& profile_id,
                                std::string_view family_id) {
  auto hold = db.lock();
  return detail::to_status(hold->execute(
      "UPDATE device_config SET device_id = ?1, device_token = ?2, profile_id = ?3, family_id = ?4, "
      "is_registered = 1, updated_at = ?5 WHERE id = 1",
      device_id, device_token, profile_id, family_id, timefmt::to_rfc3339_local(clock.wall())));
}

Status set_last_sync_at(Database& db, const Clock& clock) {
  auto hold = db.lock();
  return detail::to_status(hold->execute("UPDATE device_config SET last_sync_at = ?1, updated_at = ?1 WHERE id = 1",
                                         timefmt::to_rfc3339_local(clock.wall())));
}

namespace {

// `token` none: whatever the registration holds.
Result<bool> clear_registration(Database& db, const Clock& clock, const std::optional<std::string_view>& token) {
  std::string now = timefmt::to_rfc3339_local(clock.wall());
  return db.transaction([&](sql::Connection& c) -> Result<bool> {
    constexpr std::string_view kClear =
        "UPDATE device_config SET device_id = NULL, device_token = NULL, profile_id = NULL, family_id = NULL, "
        "last_sync_at = NULL, is_registered = 0, updated_at = ?1 WHERE id = 1";
    int64_t cleared = 0;
    if (token) {
      HV_ASSIGN(cleared, c.execute(std::string(kClear) + " AND device_token = ?2", now, *token));
      if (cleared == 0) return false;
    } else {
      HV_CHECK(c.execute(kClear, now));
    }
    HV_CHECK(c.execute("UPDATE settings SET last_active_profile_id = NULL, auto_login_profile_id = NULL WHERE id = 1"));
    return true;
  });
}

}  // namespace

Status clear_device_registration(Database& db, const Clock& clock) {
  auto r = clear_registration(db, clock, std::nullopt);
  if (!r) return std::unexpected(r.error());
  return {};
}

Result<bool> clear_device_registration_of(Database& db, const Clock& clock, std::string_view device_token) {
  return clear_registration(db, clock, device_token);
}

}  // namespace holvanta
