// Profiles (`profiles`), their settings (`profile_settings`) and weekly schedules
// (`profile_weekly_schedule`).
//
// Every function holds the database lock from its first statement to its last. Flags read as true
// only when the stored integer is exactly 1. `delete_profile_data` runs in one transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"
#include "util/json_record.hpp"
#include "util/wire.hpp"

namespace holvanta {

struct LocalProfile {
  std::string id;
  std::string name;
  std::optional<std::string> avatar_url;
  std::optional<std::string> pin_hash;
  std::string created_at;  // the engine's UTC "YYYY-MM-DD HH:MM:SS"

  bool operator==(const LocalProfile&) const = default;
};

template <>
struct WireRecord<LocalProfile> {
  static constexpr std::string_view name = "LocalProfile";
  static constexpr auto fields = std::tuple{
      wire_field("id", &LocalProfile::id),
      wire_field("name", &LocalProfile::name),
      wire_field("avatarUrl", &LocalProfile::avatar_url),
      wire_field("pinHash", &LocalProfile::pin_hash),
      wire_field("createdAt", &LocalProfile::created_at),
  };
};

inline Json local_profile_to_json(const LocalProfile& p) { return wire_json(p); }

struct ProfileSettings {
  std::string profile_id;
  int32_t daily_limit_minutes = 120;
  int32_t warning_minutes = 10;
  std::string time_expired_action = "screen";
  bool use_weekly_schedule = false;
  bool auto_login = true;
  int32_t time_expired_countdown_minutes = 5;
  bool show_expired_action_buttons = true;
  bool pause_on_idle = false;
  int32_t idle_pause_seconds = 300;
  bool track_sites = false;
  bool eye_break_reminder = false;

  bool operator==(const ProfileSettings&) const = default;
};

Json profile_settings_to_json(const ProfileSettings& s);
// Needs the first ten keys ("missing field `{}`"), ignores other keys; "trackSites" and
// "eyeBreakReminder" default to false; a value of the wrong type is refused ("invalid type: {},
// expected {}"). Arguments reach us as objects built by the page's script engine, which cannot
// hold a key twice, so the parsed object is all there is to check.
Result<ProfileSettings> profile_settings_from_json(const Json& j);

// Described by the table that writes and reads it (store/profiles.cpp); the two keys the reader
// defaults may be left out.
template <>
struct Wire<ProfileSettings> {
  static Json type(WireRecords& records);
  static Json write(const ProfileSettings& s) { return profile_settings_to_json(s); }
};

template <>
struct JsonRecord<ProfileSettings> {
  static constexpr std::string_view name = "ProfileSettings";
  static Result<ProfileSettings> decode(const Json& j) { return profile_settings_from_json(j); }
};

struct WeeklyScheduleEntry {
  int32_t day_of_week = 0;  // 0 = Sunday .. 6
  int32_t limit_minutes = 120;
  bool enabled = true;

  bool operator==(const WeeklyScheduleEntry&) const = default;
};

template <>
struct WireRecord<WeeklyScheduleEntry> {
  static constexpr std::string_view name = "WeeklyScheduleEntry";
  static constexpr auto fields = std::tuple{
      wire_field("dayOfWeek", &WeeklyScheduleEntry::day_of_week),
      wire_field("limitMinutes", &WeeklyScheduleEntry::limit_minutes),
      wire_field("enabled", &WeeklyScheduleEntry::enabled),
  };
};

inline Json weekly_schedule_entry_to_json(const WeeklyScheduleEntry& e) { return wire_json(e); }
// Needs all three keys, ignores others.
Result<WeeklyScheduleEntry> weekly_schedule_entry_from_json(const Json& j);

// Ordered by name, byte order. One unreadable row fails the whole call.
Result<std::vector<LocalProfile>> list_profiles(Database& db);
// Inserts or updates name and avatar (keeping created_at and pin_hash), then makes sure a default
// settings row exists.
Status upsert_profile(Database& db, std::string_view id, std::string_view name,
                      const std::optional<std::string>& avatar_url);
Status rename_profile(Database& db, std::string_view id, std::string_view name);
// Renames the profile under one hold unless another profile has exactly this name: false then,
// and nothing is written.
Result<bool> rename_profile_unless_taken(Database& db, std::string_view id, std::string_view name);
// Adds a profile and its default settings row under one hold, unless a profile of exactly this
// name exists: then answers false and adds nothing.
Result<bool> add_profile(Database& db, std::string_view id, std::string_view name,
                         const std::optional<std::string>& avatar_url);
// Whether a profile other than `except_id` has exactly this name (letter case included).
Result<bool> profile_name_taken(Database& db, std::string_view name, std::string_view except_id);
// Deletes the profile's settings, days, requests, schedule and the profile (its usage logs go by
// the foreign key), all or nothing.
Status delete_profile_data(Database& db, std::string_view profile_id);
// As `delete_profile_data`, and the profile's usage logs and its rows of the legacy day table
// too, all or nothing.
Status delete_profile_and_usage(Database& db, std::string_view profile_id);
// The names that several profiles hold (exactly the same text).
Result<std::vector<std::string>> duplicated_profile_names(Database& db);
// The ids of the profiles of exactly this name, oldest first.
Result<std::vector<std::string>> profile_ids_oldest_first(Database& db, std::string_view name);
// Of each name that several profiles hold, keeps the oldest profile and deletes the others with
// their history (`delete_profile_and_usage`), printing "[DB] Removing duplicate profile: ..." for
// each; under one hold. Answers how many were deleted; the first failure ends it.
Result<int> delete_duplicate_profiles(Database& db);
// The default record with the requested id when the profile has no row. A row that cannot be read
// (a NULL or wrong type where a value is needed) fails with the read's error, as does the statement.
Result<ProfileSettings> load_profile_settings(Database& db, std::string_view profile_id);
Status save_profile_settings(Database& db, const ProfileSettings& s);
// Reads the profile's settings, hands them to `change` and saves what it made of them, in one
// transaction: the store functions the change calls (the weekly schedule's) join it, and its error
// rolls everything back. Settings that cannot be read fail the update, unless `unreadable` says to
// start from the defaults (a change that brings the whole record). Answers the saved settings.
enum class UnreadableSettings { Fail, StartFromDefaults };
Result<ProfileSettings> update_profile_settings_row(Database& db, std::string_view profile_id,
                                                    const std::function<Status(ProfileSettings&)>& change,
                                                    UnreadableSettings unreadable = UnreadableSettings::Fail);
// Ordered by weekday; a profile without rows reads as seven unstored entries of 120, enabled.
Result<std::vector<WeeklyScheduleEntry>> load_weekly_schedule(Database& db, std::string_view profile_id);
Status save_weekly_schedule_day(Database& db, std::string_view profile_id, int32_t day_of_week, int32_t limit_minutes,
                                int32_t enabled);

}  // namespace holvanta
