#include "store/device_config.hpp"

#include <tuple>
#include <type_traits>

#include "store/database_lock.hpp"
#include "util/field_table.hpp"
#include "util/json.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

namespace {

// One member of `DeviceConfig`: its JSON key and its column.
template <typename T>
struct DeviceConfigField {
  constexpr DeviceConfigField(std::string_view json_key, std::string_view column_name, T DeviceConfig::*field)
      : key(json_key), column(column_name), member(field) {}

  std::string_view key;
  std::string_view column;
  T DeviceConfig::*member;
};

// In JSON key order, which is also the column order of the read.
constexpr auto kDeviceConfigFields = std::tuple{
    DeviceConfigField{"deviceId", "device_id", &DeviceConfig::device_id},
    DeviceConfigField{"deviceToken", "device_token", &DeviceConfig::device_token},
    DeviceConfigField{"profileId", "profile_id", &DeviceConfig::profile_id},
    DeviceConfigField{"familyId", "family_id", &DeviceConfig::family_id},
    DeviceConfigField{"isRegistered", "is_registered", &DeviceConfig::is_registered},
    DeviceConfigField{"supabaseUrl", "supabase_url", &DeviceConfig::supabase_url},
    DeviceConfigField{"supabaseAnonKey", "supabase_anon_key", &DeviceConfig::supabase_anon_key},
    DeviceConfigField{"lastSyncAt", "last_sync_at", &DeviceConfig::last_sync_at},
};

template <typename T>
Result<T> read_config_column(const sql::Statement& s, int col) {
  if constexpr (std::is_same_v<T, bool>) {
    return s.flag(col);
  } else if constexpr (std::is_same_v<T, std::string>) {
    auto text = s.opt_text(col);  // NULL: never set
    if (!text) return std::unexpected(text.error());
    return text->value_or("");
  } else {
    static_assert(std::is_same_v<T, std::optional<std::string>>);
    return s.opt_text(col);
  }
}

const std::string& select_device_config_sql() {
  static const std::string sql = [] {
    std::string columns;
    for_each_field(kDeviceConfigFields, [&](const auto& f) {
      if (!columns.empty()) columns += ", ";
      columns += f.column;
    });
    return "SELECT " + columns + " FROM device_config WHERE id = 1";
  }();
  return sql;
}

}  // namespace

Json device_config_to_json(const DeviceConfig& c) {
  Json j;
  for_each_field(kDeviceConfigFields, [&](const auto& f) { j[f.key] = json_or_null(c.*f.member); });
  return j;
}

Json Wire<DeviceConfig>::type(WireRecords& records) {
  return define_wire_record(records, "DeviceConfig", [](WireRecords& defs) {
    Json list = Json::array();
    for_each_field(kDeviceConfigFields, [&](const auto& f) {
      using Member = std::remove_cvref_t<decltype(DeviceConfig{}.*f.member)>;
      list.push_back(wire_field_entry(f.key, Wire<Member>::type(defs), false));
    });
    return list;
  });
}

Result<DeviceConfig> load_device_config(Database& db) {
  auto hold = db.lock();
  return hold->query_one<DeviceConfig>(select_device_config_sql(), [](const sql::Statement& s) -> Result<DeviceConfig> {
    DeviceConfig c;
    int col = 0;
    HV_CHECK(for_each_field_until_error(kDeviceConfigFields, [&](const auto& f) -> Status {
      using T = std::remove_cvref_t<decltype(c.*f.member)>;
      HV_ASSIGN(c.*f.member, read_config_column<T>(s, col++));
      return {};
    }));
    return c;
  });
}

Status save_supabase_credentials(Database& db, const Clock& clock, std::string_view url, std::string_view anon_key) {
  auto hold = db.lock();
  HV_CHECK(
      hold->execute("UPDATE device_config SET supabase_url = ?1, supabase_anon_key = ?2, updated_at = ?3 WHERE id = 1",
                    url, anon_key, timefmt::to_rfc3339_local(clock.wall())));
  return {};
}

Status save_device_registration(Database& db, const Clock& clock, std::string_view device_id,
                                std::string_view device_token, const std::optional<std::string>& profile_id,
                                std::string_view family_id) {
  auto hold = db.lock();
  HV_CHECK(
      hold->execute("UPDATE device_config SET device_id = ?1, device_token = ?2, profile_id = ?3, family_id = ?4, "
                    "is_registered = 1, updated_at = ?5 WHERE id = 1",
                    device_id, device_token, profile_id, family_id, timefmt::to_rfc3339_local(clock.wall())));
  return {};
}

Status restore_device_config(Database& db, const Clock& clock, const DeviceConfig& c) {
  auto never_set = [](const std::string& v) { return v.empty() ? std::nullopt : std::optional<std::string>(v); };
  auto hold = db.lock();
  HV_CHECK(
      hold->execute("UPDATE device_config SET device_id = ?1, device_token = ?2, profile_id = ?3, family_id = ?4, "
                    "is_registered = ?5, "
                    "supabase_url = ?6, supabase_anon_key = ?7, last_sync_at = ?8, updated_at = ?9 WHERE id = 1",
                    c.device_id, c.device_token, c.profile_id, c.family_id, c.is_registered, never_set(c.supabase_url),
                    never_set(c.supabase_anon_key), c.last_sync_at, timefmt::to_rfc3339_local(clock.wall())));
  return {};
}

Status save_pairing(Database& db, const Clock& clock, std::string_view url, std::string_view anon_key,
                    std::string_view device_id, std::string_view device_token,
                    const std::optional<std::string>& profile_id, std::string_view family_id) {
  return db.transaction([&](sql::Connection&) -> Status {
    HV_CHECK(save_supabase_credentials(db, clock, url, anon_key));
    return save_device_registration(db, clock, device_id, device_token, profile_id, family_id);
  });
}

Status set_last_sync_at(Database& db, const Clock& clock) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE device_config SET last_sync_at = ?1, updated_at = ?1 WHERE id = 1",
                         timefmt::to_rfc3339_local(clock.wall())));
  return {};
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
  HV_CHECK(clear_registration(db, clock, std::nullopt));
  return {};
}

Result<bool> clear_device_registration_of(Database& db, const Clock& clock, std::string_view device_token) {
  return clear_registration(db, clock, device_token);
}

}  // namespace holvanta
