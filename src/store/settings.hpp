// The settings row (table `settings`, id 1): device-wide settings, the parent PIN and secret
// question, and the agent's housekeeping values.
//
// Every function takes the database lock for its one statement and answers the store's error
// (store/sqlite.hpp). A read-modify-write of the row is `update_settings_row`, which holds the lock
// across both so that a concurrent writer's change is not lost.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.hpp"

namespace holvanta {

// The device settings as `load_settings` reads them, fields in column order. Flags read as true
// only when the stored integer is exactly 1.
struct SettingsRow {
  std::optional<std::string> pin_hash;
  std::optional<std::string> secret_question;
  std::optional<std::string> secret_answer_hash;
  bool hidden_mode = false;
  std::string language = "tr";
  bool onboarding_completed = false;
  bool auto_start = false;
  bool pause_requires_pin = false;
  bool auto_start_timer = false;
  std::optional<std::string> device_name;
  std::optional<std::string> last_active_profile_id;
  std::string auto_login_mode = "last_active";
  std::optional<std::string> auto_login_profile_id;
  bool auto_update = false;
  bool uninstall_protection_enabled = true;

  bool operator==(const SettingsRow&) const = default;
};

// No row: "Query returned no rows". A NULL in language, hidden_mode, onboarding_completed or
// auto_start fails with the column-type error.
Result<SettingsRow> load_settings(Database& db);
// Writes the twelve device settings; never the PIN hash, the question or the answer hash.
Status save_settings(Database& db, const SettingsRow& row);
// Reads the row, hands it to `change` and saves what it made of it, under one hold. Answers the
// saved row; a failed read writes nothing.
Result<SettingsRow> update_settings_row(Database& db, const std::function<void(SettingsRow&)>& change);
// True when a PIN hash is stored (an empty text counts as set).
Result<bool> has_pin_hash(Database& db);
Status save_pin_hash(Database& db, std::string_view pin_hash);
Status save_secret_question(Database& db, std::string_view question, std::string_view answer_hash);
Status save_pin_and_secret(Database& db, std::string_view pin_hash, std::string_view question,
                           std::string_view answer_hash);
Status set_clean_exit(Database& db, int32_t clean);
// `time_text`: the current local time as RFC 3339 text.
Status update_heartbeat(Database& db, std::string_view time_text);
// The heartbeat's writes in one transaction (one journal and one sync every ten seconds instead of
// one per row): the open usage and off-timer logs seen at `time_text`, and the heartbeat itself.
Status record_heartbeat(Database& db, std::string_view time_text);
// The marks the last run left: its last heartbeat and its clean-exit mark (NULL reads as 1).
struct RunMarks {
  std::optional<std::string> heartbeat;
  int64_t clean_exit = 1;
};
Result<RunMarks> load_run_marks(Database& db);
// Stores the running version and answers the one stored before it, none when none was stored or
// it could not be read. Fails only when the write fails. One hold.
Result<std::optional<std::string>> store_run_version(Database& db, std::string_view version);

// Single PIN columns, each as optional text (used by the PIN commands).
Result<std::optional<std::string>> load_pin_hash(Database& db);
Result<std::optional<std::string>> load_secret_question(Database& db);
Result<std::optional<std::string>> load_secret_answer_hash(Database& db);

// Housekeeping dates of the sync engine.
// `last_installed_apps_push_at`: RFC 3339 UTC time of the last installed-applications push.
Result<std::optional<std::string>> load_last_installed_apps_push_at(Database& db);
Status save_last_installed_apps_push_at(Database& db, std::string_view time_text);
// `last_time_requests_cleanup_date`: local "%Y-%m-%d" of the last completed daily cleanup.
Result<std::optional<std::string>> load_last_time_requests_cleanup_date(Database& db);
Status save_last_time_requests_cleanup_date(Database& db, std::string_view date);

}  // namespace holvanta
