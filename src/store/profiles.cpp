#include "store/profiles.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <limits>

#include "store/detail.hpp"

namespace holvanta {

namespace {

Result<LocalProfile> read_profile_row(const sql::Statement& s) {
  LocalProfile p;
  HV_ASSIGN(p.id, s.text(0));
  HV_ASSIGN(p.name, s.text(1));
  HV_ASSIGN(p.avatar_url, s.opt_text(2));
  HV_ASSIGN(p.pin_hash, s.opt_text(3));
  HV_ASSIGN(p.created_at, s.text(4));
  return p;
}

nlohmann::ordered_json opt(const std::optional<std::string>& v) {
  return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

const char* json_type_name(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "boolean";
    case nlohmann::json::value_t::string: return "string";
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::number_float: return "floating point";
    default: return "integer";
  }
}

Error invalid_type(const nlohmann::json& v, const char* expected) {
  return Error(fmt::format("invalid type: {} `{}`, expected {}", json_type_name(v), v.dump(), expected),
               ErrorKind::Parse);
}

// Reads key `key` of object `j` into `out`; a missing key is an error unless `fallback` is given.
Status read_i32(const nlohmann::json& j, const char* key, int32_t& out) {
  auto it = j.find(key);
  if (it == j.end()) return fail(fmt::format("missing field `{}`", key), ErrorKind::Parse);
  if (!it->is_number_integer()) return std::unexpected(invalid_type(*it, "i32"));
  if (it->is_number_unsigned() ? it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                               : (it->get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                  it->get<int64_t>() > std::numeric_limits<int32_t>::max())) {
    return std::unexpected(invalid_type(*it, "i32"));
  }
  out = static_cast<int32_t>(it->get<int64_t>());
  return {};
}

Status read_bool(const nlohmann::json& j, const char* key, bool& out, std::optional<bool> fallback = std::nullopt) {
  auto it = j.find(key);
  if (it == j.end()) {
    if (fallback) {
      out = *fallback;
      return {};
    }
    return fail(fmt::format("missing field `{}`", key), ErrorKind::Parse);
  }
  if (!it->is_boolean()) return std::unexpected(invalid_type(*it, "a boolean"));
  out = it->get<bool>();
  return {};
}

Status read_string(const nlohmann::json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end()) return fail(fmt::format("missing field `{}`", key), ErrorKind::Parse);
  if (!it->is_string()) return std::unexpected(invalid_type(*it, "a string"));
  out = it->get<std::string>();
  return {};
}

Status require_object(const nlohmann::json& j, const char* what) {
  if (!j.is_object()) return std::unexpected(invalid_type(j, what));
  return {};
}

}  // namespace

nlohmann::ordered_json local_profile_to_json(const LocalProfile& p) {
  nlohmann::ordered_json j;
  j["id"] = p.id;
  j["name"] = p.name;
  j["avatarUrl"] = opt(p.avatar_url);
  j["pinHash"] = opt(p.pin_hash);
  j["createdAt"] = p.created_at;
  return j;
}

nlohmann::ordered_json profile_settings_to_json(const ProfileSettings& s) {
  nlohmann::ordered_json j;
  j["profileId"] = s.profile_id;
  j["dailyLimitMinutes"] = s.daily_limit_minutes;
  j["warningMinutes"] = s.warning_minutes;
  j["timeExpiredAction"] = s.time_expired_action;
  j["useWeeklySchedule"] = s.use_weekly_schedule;
  j["autoLogin"] = s.auto_login;
  j["timeExpiredCountdownMinutes"] = s.time_expired_countdown_minutes;
  j["showExpiredActionButtons"] = s.show_expired_action_buttons;
  j["pauseOnIdle"] = s.pause_on_idle;
  j["idlePauseSeconds"] = s.idle_pause_seconds;
  j["trackSites"] = s.track_sites;
  j["eyeBreakReminder"] = s.eye_break_reminder;
  return j;
}

Result<ProfileSettings> profile_settings_from_json(const nlohmann::json& j) {
  HV_CHECK(require_object(j, "struct ProfileSettings"));
  ProfileSettings s;
  HV_CHECK(read_string(j, "profileId", s.profile_id));
  HV_CHECK(read_i32(j, "dailyLimitMinutes", s.daily_limit_minutes));
  HV_CHECK(read_i32(j, "warningMinutes", s.warning_minutes));
  HV_CHECK(read_string(j, "timeExpiredAction", s.time_expired_action));
  HV_CHECK(read_bool(j, "useWeeklySchedule", s.use_weekly_schedule));
  HV_CHECK(read_bool(j, "autoLogin", s.auto_login));
  HV_CHECK(read_i32(j, "timeExpiredCountdownMinutes", s.time_expired_countdown_minutes));
  HV_CHECK(read_bool(j, "showExpiredActionButtons", s.show_expired_action_buttons));
  HV_CHECK(read_bool(j, "pauseOnIdle", s.pause_on_idle));
  HV_CHECK(read_i32(j, "idlePauseSeconds", s.idle_pause_seconds));
  HV_CHECK(read_bool(j, "trackSites", s.track_sites, false));
  HV_CHECK(read_bool(j, "eyeBreakReminder", s.eye_break_reminder, false));
  return s;
}

nlohmann::ordered_json weekly_schedule_entry_to_json(const WeeklyScheduleEntry& e) {
  nlohmann::ordered_json j;
  j["dayOfWeek"] = e.day_of_week;
  j["limitMinutes"] = e.limit_minutes;
  j["enabled"] = e.enabled;
  return j;
}

Result<WeeklyScheduleEntry> weekly_schedule_entry_from_json(const nlohmann::json& j) {
  HV_CHECK(require_object(j, "struct WeeklyScheduleEntry"));
  WeeklyScheduleEntry e;
  HV_CHECK(read_i32(j, "dayOfWeek", e.day_of_week));
  HV_CHECK(read_i32(j, "limitMinutes", e.limit_minutes));
  HV_CHECK(read_bool(j, "enabled", e.enabled));
  return e;
}

Result<std::vector<LocalProfile>> list_profiles(Database& db) {
  auto hold = db.lock();
  sql::Statement stmt;
  HV_ASSIGN(stmt, hold->prepare("SELECT id, name, avatar_url, pin_hash, created_at FROM profiles ORDER BY name"));
  std::vector<LocalProfile> out;
  for (;;) {
    bool row = false;
    HV_ASSIGN(row, stmt.step());
    if (!row) break;
    LocalProfile p;
    HV_ASSIGN(p, read_profile_row(stmt));
    out.push_back(std::move(p));
  }
  return out;
}

Status upsert_profile(Database& db, std::string_view id, std::string_view name,
                      const std::optional<std::string>& avatar_url) {
  return db.transaction([&](sql::Connection& c) -> Status {
    HV_CHECK(c.execute("INSERT INTO profiles (id, name, avatar_url) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT(id) DO UPDATE SET name = ?2, avatar_url = ?3",
                       id, name, avatar_url));
    HV_CHECK(c.execute("INSERT OR IGNORE INTO profile_settings (profile_id) VALUES (?1)", id));
    return {};
  });
}

Result<bool> profile_name_taken(Database& db, std::string_view name, std::string_view except_id) {
  auto hold = db.lock();
  auto found = hold->query_optional<int64_t>("SELECT 1 FROM profiles WHERE name = ?1 AND id != ?2 LIMIT 1",
                                             [](const sql::Statement& s) { return s.int64(0); }, name, except_id);
  if (!found) return std::unexpected(found.error());
  return found->has_value();
}

Status rename_profile(Database& db, std::string_view id, std::string_view name) {
  auto hold = db.lock();
  return detail::to_status(hold->execute("UPDATE profiles SET name = ?2 WHERE id = ?1", id, name));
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

Result<ProfileSettings> load_profile_settings(Database& db, std::string_view profile_id) {
  auto hold = db.lock();
  sql::Statement stmt;
  HV_ASSIGN(stmt, hold->prepare(
                      "SELECT daily_limit_minutes, warning_minutes, time_expired_action, use_weekly_schedule, "
                      "COALESCE(auto_login, 1), COALESCE(time_expired_countdown_minutes, 5), "
                      "COALESCE(show_expired_action_buttons, 1), COALESCE(pause_on_idle, 0), "
                      "COALESCE(idle_pause_seconds, idle_pause_minutes * 60, 300), COALESCE(track_sites, 0), "
                      "COALESCE(eye_break_reminder, 0) FROM profile_settings WHERE profile_id = ?1"));
  // A profile without a settings row behaves as one with the default settings. A row that is there
  // but cannot be read is an error: defaults in its place would be saved back by the next update or
  // grant a full budget.
  HV_CHECK(stmt.bind_all(profile_id));
  bool row = false;
  HV_ASSIGN(row, stmt.step());
  ProfileSettings s;
  s.profile_id = std::string(profile_id);
  if (!row) return s;
  HV_ASSIGN(s.daily_limit_minutes, stmt.int32(0));
  HV_ASSIGN(s.warning_minutes, stmt.int32(1));
  HV_ASSIGN(s.time_expired_action, stmt.text(2));
  HV_ASSIGN(s.use_weekly_schedule, detail::flag_is_one(stmt, 3));
  HV_ASSIGN(s.auto_login, detail::flag_is_one(stmt, 4));
  HV_ASSIGN(s.time_expired_countdown_minutes, stmt.int32(5));
  HV_ASSIGN(s.show_expired_action_buttons, detail::flag_is_one(stmt, 6));
  HV_ASSIGN(s.pause_on_idle, detail::flag_is_one(stmt, 7));
  HV_ASSIGN(s.idle_pause_seconds, stmt.int32(8));
  HV_ASSIGN(s.track_sites, detail::flag_is_one(stmt, 9));
  HV_ASSIGN(s.eye_break_reminder, detail::flag_is_one(stmt, 10));
  return s;
}

Status save_profile_settings(Database& db, const ProfileSettings& s) {
  auto hold = db.lock();
  return detail::to_status(hold->execute(
      "INSERT OR REPLACE INTO profile_settings (profile_id, daily_limit_minutes, warning_minutes, "
      "time_expired_action, use_weekly_schedule, auto_login, time_expired_countdown_minutes, "
      "show_expired_action_buttons, pause_on_idle, idle_pause_seconds, track_sites, eye_break_reminder) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
      s.profile_id, s.daily_limit_minutes, s.warning_minutes, s.time_expired_action, s.use_weekly_schedule,
      s.auto_login, s.time_expired_countdown_minutes, s.show_expired_action_buttons, s.pause_on_idle,
      s.idle_pause_seconds, s.track_sites, s.eye_break_reminder));
}

Result<std::vector<WeeklyScheduleEntry>> load_weekly_schedule(Database& db, std::string_view profile_id) {
  auto hold = db.lock();
  sql::Statement stmt;
  HV_ASSIGN(stmt, hold->prepare_bound("SELECT day_of_week, limit_minutes, enabled FROM profile_weekly_schedule "
                                      "WHERE profile_id = ?1 ORDER BY day_of_week",
                                      profile_id));
  std::vector<WeeklyScheduleEntry> out;
  for (;;) {
    bool row = false;
    HV_ASSIGN(row, stmt.step());
    if (!row) break;
    WeeklyScheduleEntry e;
    HV_ASSIGN(e.day_of_week, stmt.int32(0));
    HV_ASSIGN(e.limit_minutes, stmt.int32(1));
    HV_ASSIGN(e.enabled, detail::flag_is_one(stmt, 2));
    out.push_back(e);
  }
  if (out.empty()) {
    for (int32_t day = 0; day < 7; ++day) out.push_back(WeeklyScheduleEntry{day, 120, true});
  }
  return out;
}

Status save_weekly_schedule_day(Database& db, std::string_view profile_id, int32_t day_of_week,
                                int32_t limit_minutes, int32_t enabled) {
  auto hold = db.lock();
  return detail::to_status(hold->execute(
      "INSERT OR REPLACE INTO profile_weekly_schedule (profile_id, day_of_week, limit_minutes, enabled) "
      "VALUES (?1, ?2, ?3, ?4)",
      profile_id, day_of_week, limit_minutes, enabled));
}

}  // namespace holvanta
