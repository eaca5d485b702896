#include "store/profiles.hpp"

#include <fmt/core.h>

#include <tuple>
#include <type_traits>

#include "store/database_lock.hpp"
#include "store/schema.hpp"
#include "util/field_table.hpp"
#include "util/json.hpp"
#include "util/log.hpp"

namespace holvanta {

namespace {

enum class InJson { Required, Defaulted };  // Defaulted: absent reads as the default record's value

// One member of `ProfileSettings`: its JSON key, its column, and the expression that reads the
// column (empty for the row's key, which the caller already has).
template <typename T>
struct ProfileSettingsField {
  constexpr ProfileSettingsField(std::string_view json_key, std::string_view column_name, std::string_view read_expr,
                                 T ProfileSettings::*field, InJson presence = InJson::Required)
      : key(json_key), column(column_name), read(read_expr), member(field), in_json(presence) {}

  std::string_view key;
  std::string_view column;
  std::string_view read;
  T ProfileSettings::*member;
  InJson in_json;
};

// In JSON key order, which is also the column order of the row.
constexpr auto kProfileSettingsFields = std::tuple{
    ProfileSettingsField{"profileId", "profile_id", "", &ProfileSettings::profile_id},
    ProfileSettingsField{"dailyLimitMinutes", "daily_limit_minutes", "daily_limit_minutes",
                         &ProfileSettings::daily_limit_minutes},
    ProfileSettingsField{"warningMinutes", "warning_minutes", "warning_minutes", &ProfileSettings::warning_minutes},
    ProfileSettingsField{"timeExpiredAction", "time_expired_action", "time_expired_action",
                         &ProfileSettings::time_expired_action},
    ProfileSettingsField{"useWeeklySchedule", "use_weekly_schedule", "use_weekly_schedule",
                         &ProfileSettings::use_weekly_schedule},
    ProfileSettingsField{"autoLogin", "auto_login", "COALESCE(auto_login, 1)", &ProfileSettings::auto_login},
    ProfileSettingsField{"timeExpiredCountdownMinutes", "time_expired_countdown_minutes",
                         "COALESCE(time_expired_countdown_minutes, 5)",
                         &ProfileSettings::time_expired_countdown_minutes},
    ProfileSettingsField{"showExpiredActionButtons", "show_expired_action_buttons",
                         "COALESCE(show_expired_action_buttons, 1)", &ProfileSettings::show_expired_action_buttons},
    ProfileSettingsField{"pauseOnIdle", "pause_on_idle", "COALESCE(pause_on_idle, 0)", &ProfileSettings::pause_on_idle},
    // Older rows kept the threshold in minutes.
    ProfileSettingsField{"idlePauseSeconds", "idle_pause_seconds",
                         "COALESCE(idle_pause_seconds, idle_pause_minutes * 60, 300)",
                         &ProfileSettings::idle_pause_seconds},
    ProfileSettingsField{"trackSites", "track_sites", "COALESCE(track_sites, 0)", &ProfileSettings::track_sites,
                         InJson::Defaulted},
    ProfileSettingsField{"eyeBreakReminder", "eye_break_reminder", "COALESCE(eye_break_reminder, 0)",
                         &ProfileSettings::eye_break_reminder, InJson::Defaulted},
};

template <typename T>
Result<T> read_settings_column(const sql::Statement& s, int col) {
  if constexpr (std::is_same_v<T, bool>) {
    return s.flag(col);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return s.int32(col);
  } else {
    static_assert(std::is_same_v<T, std::string>);
    return s.text(col);
  }
}

const std::string& select_profile_settings_sql() {
  static const std::string sql = [] {
    std::string columns;
    for_each_field(kProfileSettingsFields, [&](const auto& f) {
      if (f.read.empty()) return;
      if (!columns.empty()) columns += ", ";
      columns += f.read;
    });
    return "SELECT " + columns + " FROM profile_settings WHERE profile_id = ?1";
  }();
  return sql;
}

const std::string& replace_profile_settings_sql() {
  static const std::string sql = [] {
    std::string columns;
    std::string values;
    int n = 0;
    for_each_field(kProfileSettingsFields, [&](const auto& f) {
      if (n++ > 0) {
        columns += ", ";
        values += ", ";
      }
      columns += f.column;
      values += fmt::format("?{}", n);
    });
    return "INSERT OR REPLACE INTO profile_settings (" + columns + ") VALUES (" + values + ")";
  }();
  return sql;
}

Result<LocalProfile> read_profile_row(const sql::Statement& s) {
  LocalProfile p;
  HV_ASSIGN(p.id, s.text(0));
  HV_ASSIGN(p.name, s.text(1));
  HV_ASSIGN(p.avatar_url, s.opt_text(2));
  HV_ASSIGN(p.pin_hash, s.opt_text(3));
  HV_ASSIGN(p.created_at, s.text(4));
  return p;
}

}  // namespace

Json profile_settings_to_json(const ProfileSettings& s) {
  Json j;
  for_each_field(kProfileSettingsFields, [&](const auto& f) { j[f.key] = s.*f.member; });
  return j;
}

Json Wire<ProfileSettings>::type(WireRecords& records) {
  return define_wire_record(records, JsonRecord<ProfileSettings>::name, [](WireRecords& defs) {
    Json list = Json::array();
    for_each_field(kProfileSettingsFields, [&](const auto& f) {
      using Member = std::remove_cvref_t<decltype(ProfileSettings{}.*f.member)>;
      list.push_back(wire_field_entry(f.key, Wire<Member>::type(defs), f.in_json == InJson::Defaulted));
    });
    return list;
  });
}

Result<ProfileSettings> profile_settings_from_json(const Json& j) {
  const ProfileSettings defaults;
  ProfileSettings s;
  JsonObjectReader r(j, "ProfileSettings");
  for_each_field(kProfileSettingsFields, [&](const auto& f) {
    if (f.in_json == InJson::Defaulted) {
      r.defaulted(f.key, s.*f.member, defaults.*f.member);
    } else {
      r.required(f.key, s.*f.member);
    }
  });
  HV_CHECK(r.status());
  return s;
}

Result<WeeklyScheduleEntry> weekly_schedule_entry_from_json(const Json& j) {
  WeeklyScheduleEntry e;
  JsonObjectReader r(j, "WeeklyScheduleEntry");
  r.required("dayOfWeek", e.day_of_week).required("limitMinutes", e.limit_minutes).required("enabled", e.enabled);
  HV_CHECK(r.status());
  return e;
}

Result<std::vector<LocalProfile>> list_profiles(Database& db) {
  auto hold = db.lock();
  return hold->query_all<LocalProfile>("SELECT id, name, avatar_url, pin_hash, created_at FROM profiles ORDER BY name",
                                       read_profile_row);
}

Status upsert_profile(Database& db, std::string_view id, std::string_view name,
                      const std::optional<std::string>& avatar_url) {
  return db.transaction([&](sql::Connection& c) -> Status {
    HV_CHECK(
        c.execute("INSERT INTO profiles (id, name, avatar_url) VALUES (?1, ?2, ?3) "
                  "ON CONFLICT(id) DO UPDATE SET name = ?2, avatar_url = ?3",
                  id, name, avatar_url));
    HV_CHECK(c.execute("INSERT OR IGNORE INTO profile_settings (profile_id) VALUES (?1)", id));
    return {};
  });
}

Result<bool> add_profile(Database& db, std::string_view id, std::string_view name,
                         const std::optional<std::string>& avatar_url) {
  auto hold = db.lock();
  HV_ASSIGN(std::optional<int64_t> taken,
            hold->query_optional<int64_t>("SELECT 1 FROM profiles WHERE name = ?1 LIMIT 1", sql::first_int64, name));
  if (taken) return false;
  HV_CHECK(hold->execute("INSERT INTO profiles (id, name, avatar_url) VALUES (?1, ?2, ?3)", id, name, avatar_url));
  HV_CHECK(hold->execute("INSERT INTO profile_settings (profile_id) VALUES (?1)", id));
  return true;
}

Result<bool> profile_name_taken(Database& db, std::string_view name, std::string_view except_id) {
  auto hold = db.lock();
  HV_ASSIGN(auto found, hold->query_optional<int64_t>("SELECT 1 FROM profiles WHERE name = ?1 AND id != ?2 LIMIT 1",
                                                      sql::first_int64, name, except_id));
  return found.has_value();
}

Status rename_profile(Database& db, std::string_view id, std::string_view name) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE profiles SET name = ?2 WHERE id = ?1", id, name));
  return {};
}

Result<bool> rename_profile_unless_taken(Database& db, std::string_view id, std::string_view name) {
  auto hold = db.lock();
  HV_ASSIGN(bool taken, profile_name_taken(db, name, id));
  if (taken) return false;
  HV_CHECK(rename_profile(db, id, name));
  return true;
}

Status delete_profile_data(Database& db, std::string_view profile_id) {
  return db.transaction([&](sql::Connection& c) -> Status {
    HV_CHECK(c.execute("DELETE FROM profile_settings WHERE profile_id = ?1", profile_id));
    HV_CHECK(c.execute("DELETE FROM daily_state_new WHERE profile_id = ?1", profile_id));
    HV_CHECK(c.execute("DELETE FROM child_requests WHERE profile_id = ?1", profile_id));
    HV_CHECK(c.execute("DELETE FROM profile_weekly_schedule WHERE profile_id = ?1", profile_id));
    HV_CHECK(c.execute("DELETE FROM profiles WHERE id = ?1", profile_id));
    return {};
  });
}

Status delete_profile_and_usage(Database& db, std::string_view profile_id) {
  return db.transaction([&](sql::Connection& c) -> Status {
    HV_ASSIGN(bool legacy, schema::legacy_daily_state_exists(c));
    std::vector<std::string_view> tables = {"profile_settings"};
    if (legacy) tables.push_back("daily_state");
    for (auto t : {"daily_state_new", "usage_logs", "child_requests", "profile_weekly_schedule"}) tables.push_back(t);
    for (auto table : tables) {
      HV_CHECK(c.execute(fmt::format("DELETE FROM {} WHERE profile_id = ?1", table), profile_id));
    }
    HV_CHECK(c.execute("DELETE FROM profiles WHERE id = ?1", profile_id));
    return {};
  });
}

Result<std::vector<std::string>> duplicated_profile_names(Database& db) {
  auto hold = db.lock();
  return hold->query_all<std::string>("SELECT name, COUNT(*) as cnt FROM profiles GROUP BY name HAVING cnt > 1",
                                      sql::first_text);
}

Result<std::vector<std::string>> profile_ids_oldest_first(Database& db, std::string_view name) {
  auto hold = db.lock();
  return hold->query_all<std::string>("SELECT id FROM profiles WHERE name = ?1 ORDER BY created_at ASC",
                                      sql::first_text, name);
}

Result<int> delete_duplicate_profiles(Database& db) {
  auto hold = db.lock();
  HV_ASSIGN(auto names, duplicated_profile_names(db));
  int removed = 0;
  for (const auto& name : names) {
    HV_ASSIGN(auto ids, profile_ids_oldest_first(db, name));
    for (size_t i = 1; i < ids.size(); ++i) {
      log::print("[DB] Removing duplicate profile: name='{}', id='{}'", name, ids[i]);
      HV_CHECK(delete_profile_and_usage(db, ids[i]));
      ++removed;
    }
  }
  return removed;
}

Result<ProfileSettings> load_profile_settings(Database& db, std::string_view profile_id) {
  auto hold = db.lock();
  HV_ASSIGN(sql::Statement stmt, hold->prepare(select_profile_settings_sql()));
  // A profile without a settings row behaves as one with the default settings. A row that is there
  // but cannot be read is an error: defaults in its place would be saved back by the next update or
  // grant a full budget.
  HV_CHECK(stmt.bind_all(profile_id));
  HV_ASSIGN(bool row, stmt.step());
  ProfileSettings s;
  s.profile_id = std::string(profile_id);
  if (!row) return s;
  int col = 0;
  HV_CHECK(for_each_field_until_error(kProfileSettingsFields, [&](const auto& f) -> Status {
    using T = std::remove_cvref_t<decltype(s.*f.member)>;
    if (!f.read.empty()) {
      HV_ASSIGN(s.*f.member, read_settings_column<T>(stmt, col++));
    }
    return {};
  }));
  return s;
}

Status save_profile_settings(Database& db, const ProfileSettings& s) {
  auto hold = db.lock();
  return std::apply(
      [&](const auto&... f) -> Status {
        HV_CHECK(hold->execute(replace_profile_settings_sql(), s.*f.member...));
        return {};
      },
      kProfileSettingsFields);
}

Result<ProfileSettings> update_profile_settings_row(Database& db, std::string_view profile_id,
                                                    const std::function<Status(ProfileSettings&)>& change,
                                                    UnreadableSettings unreadable) {
  return db.transaction([&](sql::Connection&) -> Result<ProfileSettings> {
    ProfileSettings settings;
    if (auto stored = load_profile_settings(db, profile_id)) {
      settings = std::move(*stored);
    } else if (unreadable == UnreadableSettings::Fail) {
      return std::unexpected(stored.error());
    }
    settings.profile_id = std::string(profile_id);
    HV_CHECK(change(settings));
    HV_CHECK(save_profile_settings(db, settings));
    return settings;
  });
}

Result<std::vector<WeeklyScheduleEntry>> load_weekly_schedule(Database& db, std::string_view profile_id) {
  auto hold = db.lock();
  HV_ASSIGN(std::vector<WeeklyScheduleEntry> out,
            hold->query_all<WeeklyScheduleEntry>(
                "SELECT day_of_week, limit_minutes, enabled FROM profile_weekly_schedule "
                "WHERE profile_id = ?1 ORDER BY day_of_week",
                [](const sql::Statement& s) -> Result<WeeklyScheduleEntry> {
                  WeeklyScheduleEntry e;
                  HV_ASSIGN(e.day_of_week, s.int32(0));
                  HV_ASSIGN(e.limit_minutes, s.int32(1));
                  HV_ASSIGN(e.enabled, s.flag(2));
                  return e;
                },
                profile_id));
  if (out.empty()) {
    for (int32_t day = 0; day < 7; ++day) out.push_back(WeeklyScheduleEntry{day, 120, true});
  }
  return out;
}

Status save_weekly_schedule_day(Database& db, std::string_view profile_id, int32_t day_of_week, int32_t limit_minutes,
                                int32_t enabled) {
  auto hold = db.lock();
  HV_CHECK(
      hold->execute("INSERT OR REPLACE INTO profile_weekly_schedule (profile_id, day_of_week, limit_minutes, enabled) "
                    "VALUES (?1, ?2, ?3, ?4)",
                    profile_id, day_of_week, limit_minutes, enabled));
  return {};
}

}  // namespace holvanta
