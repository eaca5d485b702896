#include "store/schema.hpp"

#include <string_view>

#include "util/ids.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta::schema {

namespace {

constexpr std::string_view kCreateProfiles = R"(CREATE TABLE IF NOT EXISTS profiles (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  avatar_url TEXT,
  pin_hash TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP
))";

constexpr std::string_view kCreateProfileSettings = R"(CREATE TABLE IF NOT EXISTS profile_settings (
  profile_id TEXT PRIMARY KEY,
  daily_limit_minutes INTEGER DEFAULT 120,
  warning_minutes INTEGER DEFAULT 10,
  time_expired_action TEXT DEFAULT 'screen',
  use_weekly_schedule INTEGER DEFAULT 0,
  auto_login INTEGER DEFAULT 1,
  time_expired_countdown_minutes INTEGER DEFAULT 5,
  show_expired_action_buttons INTEGER DEFAULT 1,
  pause_on_idle INTEGER DEFAULT 0,
  idle_pause_minutes INTEGER DEFAULT 5,
  idle_pause_seconds INTEGER,
  track_sites INTEGER DEFAULT 0,
  eye_break_reminder INTEGER DEFAULT 0,
  FOREIGN KEY(profile_id) REFERENCES profiles(id) ON DELETE CASCADE
))";

constexpr std::string_view kCreateSettings = R"(CREATE TABLE IF NOT EXISTS settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  pin_hash TEXT,
  secret_question TEXT,
  secret_answer_hash TEXT,
  hidden_mode INTEGER DEFAULT 0,
  language TEXT DEFAULT 'tr',
  onboarding_completed INTEGER DEFAULT 0,
  auto_start INTEGER DEFAULT 0,
  pause_requires_pin INTEGER DEFAULT 0,
  auto_start_timer INTEGER DEFAULT 0,
  uninstall_protection_enabled INTEGER DEFAULT 1,
  background_mode INTEGER DEFAULT 0,
  device_name TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  daily_limit_minutes INTEGER DEFAULT 120,
  warning_minutes INTEGER DEFAULT 10,
  time_expired_action TEXT DEFAULT 'screen',
  child_name TEXT,
  use_weekly_schedule INTEGER DEFAULT 0,
  last_active_profile_id TEXT,
  auto_login_mode TEXT DEFAULT 'last_active',
  auto_login_profile_id TEXT,
  auto_update INTEGER DEFAULT 0,
  last_installed_apps_push_at TEXT,
  last_time_requests_cleanup_date TEXT,
  app_heartbeat_at TEXT,
  run_version TEXT,
  clean_exit INTEGER DEFAULT 1
))";

constexpr std::string_view kSettingsAlters[] = {
    "ALTER TABLE settings ADD COLUMN pause_requires_pin INTEGER DEFAULT 0",
    "ALTER TABLE settings ADD COLUMN auto_start_timer INTEGER DEFAULT 0",
    "ALTER TABLE settings ADD COLUMN uninstall_protection_enabled INTEGER DEFAULT 1",
    "ALTER TABLE settings ADD COLUMN background_mode INTEGER DEFAULT 0",
    "ALTER TABLE settings ADD COLUMN child_name TEXT",
    "ALTER TABLE settings ADD COLUMN use_weekly_schedule INTEGER DEFAULT 0",
    "ALTER TABLE settings ADD COLUMN device_name TEXT",
    "ALTER TABLE settings ADD COLUMN last_active_profile_id TEXT",
    "ALTER TABLE settings ADD COLUMN auto_login_mode TEXT DEFAULT 'last_active'",
    "ALTER TABLE settings ADD COLUMN auto_login_profile_id TEXT",
    "ALTER TABLE settings ADD COLUMN auto_update INTEGER DEFAULT 0",
    "ALTER TABLE settings ADD COLUMN last_installed_apps_push_at TEXT",
    "ALTER TABLE settings ADD COLUMN last_time_requests_cleanup_date TEXT",
    "ALTER TABLE settings ADD COLUMN app_heartbeat_at TEXT",
    "ALTER TABLE settings ADD COLUMN run_version TEXT",
    "ALTER TABLE settings ADD COLUMN clean_exit INTEGER DEFAULT 1",
};

constexpr std::string_view kProfileSettingsAlters[] = {
    "ALTER TABLE profile_settings ADD COLUMN auto_login INTEGER DEFAULT 1",
    "ALTER TABLE profile_settings ADD COLUMN time_expired_countdown_minutes INTEGER DEFAULT 5",
    "ALTER TABLE profile_settings ADD COLUMN show_expired_action_buttons INTEGER DEFAULT 1",
    "ALTER TABLE profile_settings ADD COLUMN pause_on_idle INTEGER DEFAULT 0",
    "ALTER TABLE profile_settings ADD COLUMN idle_pause_minutes INTEGER DEFAULT 5",
    "ALTER TABLE profile_settings ADD COLUMN idle_pause_seconds INTEGER",
    "ALTER TABLE profile_settings ADD COLUMN track_sites INTEGER DEFAULT 0",
    "ALTER TABLE profile_settings ADD COLUMN eye_break_reminder INTEGER DEFAULT 0",
};

constexpr std::string_view kCreateDailyStateNew = R"(CREATE TABLE IF NOT EXISTS daily_state_new (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  profile_id TEXT,
  date TEXT NOT NULL,
  remaining_minutes REAL NOT NULL,
  extra_minutes REAL DEFAULT 0,
  used_minutes REAL DEFAULT 0,
  manual_minutes REAL DEFAULT 0,
  is_active INTEGER DEFAULT 0,
  UNIQUE(date, profile_id)
))";

constexpr std::string_view kCreateAppliedRequests = R"(CREATE TABLE IF NOT EXISTS applied_requests (
  id TEXT PRIMARY KEY,
  applied_at TEXT NOT NULL
))";

constexpr std::string_view kCreateSharedBudget = R"(CREATE TABLE IF NOT EXISTS shared_budget (
  profile_id TEXT NOT NULL,
  date TEXT NOT NULL,
  others_used REAL NOT NULL DEFAULT 0,
  others_bonus REAL NOT NULL DEFAULT 0,
  PRIMARY KEY (profile_id, date)
))";

constexpr std::string_view kCreateUsageLogs = R"(CREATE TABLE IF NOT EXISTS usage_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  profile_id TEXT,
  date TEXT NOT NULL,
  start_time TEXT NOT NULL,
  end_time TEXT,
  duration_minutes REAL DEFAULT 0,
  was_force_stopped INTEGER DEFAULT 0,
  synced INTEGER DEFAULT 0,
  FOREIGN KEY(profile_id) REFERENCES profiles(id) ON DELETE CASCADE
))";

constexpr std::string_view kCreateOffTimerLogs = R"(CREATE TABLE IF NOT EXISTS off_timer_logs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  profile_id TEXT NOT NULL,
  date TEXT NOT NULL,
  start_time TEXT NOT NULL,
  end_time TEXT,
  duration_minutes REAL DEFAULT 0,
  last_seen_at TEXT
))";

constexpr std::string_view kCreateMessages = R"(CREATE TABLE IF NOT EXISTS messages (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  cloud_id TEXT UNIQUE,
  client_id TEXT NOT NULL UNIQUE,
  profile_id TEXT NOT NULL,
  sender TEXT NOT NULL,
  parent_name TEXT,
  body TEXT NOT NULL,
  created_at TEXT NOT NULL,
  read_at TEXT,
  read_synced INTEGER NOT NULL DEFAULT 1,
  synced INTEGER NOT NULL DEFAULT 1,
  error TEXT
))";

constexpr std::string_view kCreateChildRequests = R"(CREATE TABLE IF NOT EXISTS child_requests (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  profile_id TEXT,
  device_id TEXT,
  request_type TEXT DEFAULT 'extra_time',
  requested_minutes INTEGER DEFAULT 0,
  reason TEXT,
  status TEXT DEFAULT 'pending',
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  responded_at TEXT,
  supabase_id TEXT,
  FOREIGN KEY(profile_id) REFERENCES profiles(id) ON DELETE CASCADE
))";

constexpr std::string_view kCreateProfileScreenLock = R"(CREATE TABLE IF NOT EXISTS profile_screen_lock (
  profile_id TEXT PRIMARY KEY,
  locked INTEGER NOT NULL DEFAULT 0,
  message TEXT,
  locked_at TEXT,
  cleared_at TEXT
))";

constexpr std::string_view kCreateProfileWeeklySchedule = R"(CREATE TABLE IF NOT EXISTS profile_weekly_schedule (
  profile_id TEXT,
  day_of_week INTEGER CHECK (day_of_week >= 0 AND day_of_week <= 6),
  limit_minutes INTEGER DEFAULT 120,
  enabled INTEGER DEFAULT 1,
  PRIMARY KEY (profile_id, day_of_week),
  FOREIGN KEY(profile_id) REFERENCES profiles(id) ON DELETE CASCADE
))";

constexpr std::string_view kCreateDeviceConfig = R"(CREATE TABLE IF NOT EXISTS device_config (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  device_id TEXT,
  device_token TEXT,
  profile_id TEXT,
  family_id TEXT,
  is_registered INTEGER DEFAULT 0,
  supabase_url TEXT,
  supabase_anon_key TEXT,
  last_sync_at TEXT,
  created_at TEXT DEFAULT CURRENT_TIMESTAMP,
  updated_at TEXT DEFAULT CURRENT_TIMESTAMP
))";

// The parent's remote commands this device has taken on, so that a command the backend hands out
// again (its report was lost) is reported again instead of being carried out twice. `status` is
// NULL while the command runs.
constexpr std::string_view kCreateExecutedRemoteCommands = R"(CREATE TABLE IF NOT EXISTS executed_remote_commands (
  id TEXT PRIMARY KEY,
  status TEXT,
  taken_at TEXT NOT NULL
))";

// Indexes beyond the two of the original layout, so that the per-tick queries do not grow with
// history: the day's sums of usage logs, the open usage log and off-timer segment, and the
// upload queue of unsynced usage logs.
constexpr std::string_view kExtraIndexes[] = {
    "CREATE INDEX IF NOT EXISTS usage_logs_profile_date ON usage_logs (profile_id, date)",
    "CREATE INDEX IF NOT EXISTS usage_logs_open ON usage_logs (end_time) WHERE end_time IS NULL",
    "CREATE INDEX IF NOT EXISTS usage_logs_unsynced ON usage_logs (profile_id, id) WHERE synced = 0",
    "CREATE INDEX IF NOT EXISTS off_timer_logs_open ON off_timer_logs (end_time) WHERE end_time IS NULL",
};

Status fatal(sql::Connection& conn, std::string_view sql) {
  HV_CHECK(conn.execute(sql));
  return {};
}

void ignored(sql::Connection& conn, std::string_view sql) { (void)conn.execute(sql); }
// Runs one data migration in a transaction of its own. A legacy row it cannot carry over must not
// keep the agent from starting: the migration is undone, the old rows stay where they were, the
// failure is logged and the open goes on with the current layout. Answers whether it committed.
template <typename F>
bool migrate(sql::Connection& conn, std::string_view what, F&& body) {
  Status st = conn.exec_script("SAVEPOINT migration");
  if (st) {
    st = body();
    if (st) st = conn.exec_script("RELEASE migration");
    if (!st) (void)conn.exec_script("ROLLBACK TO migration; RELEASE migration");
  }
  if (!st)
    log::error(log_target::kStorageDatabase, "[DB] {} failed, the old rows stay where they were: {}", what,
               st.error().message);
  return st.has_value();
}

// Step 8. Answers whether a profile was created. A new store (no table before this open) has
// nothing to migrate: its first profile is made quietly.
Result<bool> legacy_profile_migration(sql::Connection& conn, bool new_store) {
  HV_ASSIGN(auto count, count_profiles(conn));
  if (count != 0) return false;

  auto legacy = load_legacy_child_name(conn);
  std::string name = (legacy && legacy->has_value()) ? **legacy : std::string("Child");
  std::string id = new_uuid_v4();

  bool committed = migrate(conn, "Moving the settings to a first profile", [&]() -> Status {
    HV_CHECK(conn.execute("INSERT INTO profiles (id, name) VALUES (?1, ?2)", id, name));
    HV_CHECK(conn.execute(
        "INSERT INTO profile_settings (profile_id, daily_limit_minutes, warning_minutes, time_expired_action, "
        "use_weekly_schedule) SELECT ?1, daily_limit_minutes, warning_minutes, time_expired_action, "
        "use_weekly_schedule FROM settings WHERE id = 1",
        id));
    return {};
  });
  if (committed && new_store)
    log::debug(log_target::kStorageDatabase, "[DB] New store: first profile {} ({})", name, id);
  else if (committed)
    log::print("Migrated existing settings to new profile: {} ({})", name, id);
  return committed;
}

// Step 26.
void legacy_weekly_schedule_copy(sql::Connection& conn) {
  auto id = first_profile_id(conn);
  if (!id) return;
  auto exists = legacy_weekly_schedule_exists(conn);
  if (!exists || !*exists) return;
  migrate(conn, "Copying the weekly schedule to the first profile", [&]() -> Status {
    HV_CHECK(
        conn.execute("INSERT OR IGNORE INTO profile_weekly_schedule (profile_id, day_of_week, limit_minutes, enabled) "
                     "SELECT ?1, day_of_week, limit_minutes, enabled FROM weekly_schedule",
                     *id));
    return {};
  });
}

}  // namespace

Result<int32_t> count_profiles(sql::Connection& conn) {
  return conn.query_one<int32_t>("SELECT COUNT(*) FROM profiles", sql::first_int32);
}

Result<std::optional<std::string>> load_legacy_child_name(sql::Connection& conn) {
  return conn.query_one<std::optional<std::string>>("SELECT child_name FROM settings WHERE id = 1",
                                                    sql::first_opt_text);
}

Result<std::string> first_profile_id(sql::Connection& conn) {
  return conn.query_one<std::string>("SELECT id FROM profiles LIMIT 1", sql::first_text);
}

Result<bool> legacy_weekly_schedule_exists(sql::Connection& conn) {
  return conn.query_one<bool>(
      "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'weekly_schedule')",
      [](const sql::Statement& s) -> Result<bool> {
        HV_ASSIGN(auto v, s.int64(0));
        return v == 1;
      });
}

Result<bool> store_is_empty(sql::Connection& conn) {
  HV_ASSIGN(auto found,
            conn.query_optional<int64_t>("SELECT 1 FROM sqlite_master WHERE type = 'table' LIMIT 1", sql::first_int64));
  return !found.has_value();
}

Result<bool> legacy_daily_state_exists(sql::Connection& conn) {
  HV_ASSIGN(auto found,
            conn.query_optional<int64_t>("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'daily_state'",
                                         sql::first_int64));
  return found.has_value();
}

Status run_schema_steps(sql::Connection& conn) {
  HV_ASSIGN(const bool new_store, store_is_empty(conn));
  HV_CHECK(fatal(conn, kCreateProfiles));                                              // 1
  ignored(conn, "ALTER TABLE profiles ADD COLUMN updated_at TEXT");                    // 2
  HV_CHECK(fatal(conn, kCreateProfileSettings));                                       // 3
  HV_CHECK(fatal(conn, kCreateSettings));                                              // 4
  HV_CHECK(fatal(conn, "INSERT OR IGNORE INTO settings (id) VALUES (1)"));             // 5
  for (auto sql : kSettingsAlters) ignored(conn, sql);                                 // 6
  for (auto sql : kProfileSettingsAlters) ignored(conn, sql);                          // 7
  HV_ASSIGN(const bool migrated, legacy_profile_migration(conn, new_store));           // 8
  ignored(conn, "ALTER TABLE daily_state ADD COLUMN used_minutes INTEGER DEFAULT 0");  // 9
  ignored(conn, "ALTER TABLE daily_state ADD COLUMN profile_id TEXT");
  HV_CHECK(fatal(conn, kCreateDailyStateNew));                                            // 10
  ignored(conn, "ALTER TABLE daily_state_new ADD COLUMN manual_minutes REAL DEFAULT 0");  // 11
  ignored(conn, "ALTER TABLE daily_state_new ADD COLUMN manual_limit REAL");
  HV_CHECK(fatal(conn, kCreateAppliedRequests));                                             // 12
  HV_CHECK(fatal(conn, kCreateSharedBudget));                                                // 13
  ignored(conn, "ALTER TABLE shared_budget ADD COLUMN day_adjust REAL NOT NULL DEFAULT 0");  // 14
  HV_CHECK(fatal(conn, kCreateUsageLogs));                                                   // 15
  ignored(conn, "ALTER TABLE usage_logs ADD COLUMN synced INTEGER DEFAULT 0");               // 16
  ignored(conn, "ALTER TABLE usage_logs ADD COLUMN profile_id TEXT");
  ignored(conn, "ALTER TABLE usage_logs ADD COLUMN last_seen_at TEXT");
  HV_CHECK(fatal(conn, kCreateOffTimerLogs));  // 17
  HV_CHECK(fatal(conn,
                 "CREATE INDEX IF NOT EXISTS off_timer_logs_profile_date ON off_timer_logs "
                 "(profile_id, date)"));   // 18
  HV_CHECK(fatal(conn, kCreateMessages));  // 19
  HV_CHECK(fatal(conn,
                 "CREATE INDEX IF NOT EXISTS messages_profile_created ON messages "
                 "(profile_id, created_at)"));                                   // 20
  HV_CHECK(fatal(conn, kCreateChildRequests));                                   // 21
  ignored(conn, "ALTER TABLE child_requests ADD COLUMN supabase_id TEXT");       // 22
  HV_CHECK(fatal(conn, kCreateProfileScreenLock));                               // 23
  ignored(conn, "ALTER TABLE child_requests ADD COLUMN profile_id TEXT");        // 24
  HV_CHECK(fatal(conn, kCreateProfileWeeklySchedule));                           // 25
  if (migrated) legacy_weekly_schedule_copy(conn);                               // 26
  HV_CHECK(fatal(conn, kCreateDeviceConfig));                                    // 27
  HV_CHECK(fatal(conn, "INSERT OR IGNORE INTO device_config (id) VALUES (1)"));  // 28
  HV_CHECK(fatal(conn, kCreateExecutedRemoteCommands));
  for (auto sql : kExtraIndexes) {
    HV_CHECK(fatal(conn, sql));
  }
  return {};
}

}  // namespace holvanta::schema
