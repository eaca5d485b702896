#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "store/database.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "store_fixture.hpp"
#include "support/log_capture.hpp"
#include "util/log.hpp"

using namespace holvanta;
using holvanta::testing::at;
using holvanta::testing::LogCapture;
using holvanta::testing::TempDir;

namespace {

struct Column {
  std::string type;
  bool not_null = false;
  std::optional<std::string> default_value;
  int pk = 0;
  bool operator==(const Column&) const = default;
};

std::map<std::string, Column> columns(Database& db, const std::string& table) {
  auto hold = db.lock();
  auto stmt = hold->prepare("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)");
  EXPECT_TRUE(stmt);
  EXPECT_TRUE(stmt->bind_all(table));
  std::map<std::string, Column> out;
  while (*stmt->step()) {
    out[*stmt->text(0)] = Column{*stmt->text(1), *stmt->int64(2) == 1, *stmt->opt_text(3), int(*stmt->int64(4))};
  }
  return out;
}

std::vector<std::string> names(Database& db, const char* type) {
  auto hold = db.lock();
  auto stmt = hold->prepare_bound(
      "SELECT name FROM sqlite_master WHERE type = ?1 AND name NOT LIKE 'sqlite_%' ORDER BY name", type);
  std::vector<std::string> out;
  while (*stmt->step()) out.push_back(*stmt->text(0));
  return out;
}

int64_t count(Database& db, const std::string& sql) { return *db.lock()->query_one<int64_t>(sql, sql::first_int64); }

std::string table_dump(Database& db) {
  std::ostringstream out;
  for (const auto& table : names(db, "table")) {
    auto hold = db.lock();
    auto stmt = hold->prepare("SELECT * FROM " + table + " ORDER BY 1");
    out << table << "\n";
    while (*stmt->step()) {
      for (int i = 0; i < stmt->column_count(); ++i) {
        switch (stmt->column_type(i)) {
          case sql::ColumnType::Null: out << "NULL"; break;
          case sql::ColumnType::Integer: out << *stmt->int64(i); break;
          case sql::ColumnType::Real: out << *stmt->real(i); break;
          default: out << *stmt->text(i); break;
        }
        out << "|";
      }
      out << "\n";
    }
  }
  return out.str();
}

// The lines printed straight to standard output while `out` lived.
std::vector<std::string> printed(const LogCapture& out) {
  return out.messages([](const LogCapture::Line& l) { return l.target == "stdout"; });
}

const std::regex kUuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");

TEST(OpenDatabase, NewDirectoryGetsEveryTableIndexSingleRowAndTheChildProfile) {
  TempDir tmp;
  auto dir = tmp.path() / "nested" / "data";
  LogCapture out;
  auto db = open_database(dir);
  ASSERT_TRUE(db) << db.error().message;
  EXPECT_TRUE(std::filesystem::exists(dir / "holvanta.db"));

  EXPECT_EQ(names(**db, "table"),
            (std::vector<std::string>{"applied_requests", "child_requests", "daily_state_new", "device_config",
                                      "executed_remote_commands", "messages", "off_timer_logs", "profile_screen_lock",
                                      "profile_settings", "profile_weekly_schedule", "profiles", "settings",
                                      "shared_budget", "usage_logs"}));
  auto indexes = names(**db, "index");
  for (const char* want : {"off_timer_logs_profile_date", "messages_profile_created"}) {
    EXPECT_NE(std::find(indexes.begin(), indexes.end(), want), indexes.end()) << want;
  }
  EXPECT_EQ(count(**db, "SELECT COUNT(*) FROM settings WHERE id = 1"), 1);
  EXPECT_EQ(count(**db, "SELECT COUNT(*) FROM device_config WHERE id = 1"), 1);

  auto profiles = list_profiles(**db);
  ASSERT_TRUE(profiles);
  ASSERT_EQ(profiles->size(), 1u);
  EXPECT_EQ((*profiles)[0].name, "Child");
  EXPECT_TRUE(std::regex_match((*profiles)[0].id, kUuidV4)) << (*profiles)[0].id;
  EXPECT_TRUE(std::regex_match((*profiles)[0].created_at, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)")));
  ProfileSettings want;
  want.profile_id = (*profiles)[0].id;
  EXPECT_EQ(*load_profile_settings(**db, want.profile_id), want);
  EXPECT_EQ(
      count(**db, "SELECT COUNT(*) FROM profile_settings WHERE idle_pause_minutes = 5 AND idle_pause_seconds IS NULL"),
      1);
  EXPECT_EQ(count(**db, "SELECT COUNT(*) FROM profile_weekly_schedule"), 0);

  // Nothing was there to migrate: the first profile is made without saying so.
  EXPECT_TRUE(printed(out).empty());
  EXPECT_EQ(out.messages(log::Level::Debug),
            std::vector<std::string>{"[DB] New store: first profile Child (" + want.profile_id + ")"});
}

TEST(OpenDatabase, ColumnsCarryTheirTypesDefaultsAndKeys) {
  TempDir tmp;
  auto db = open_database(tmp.path());
  ASSERT_TRUE(db);
  // A sample across the tables: the columns added by ALTER steps and the defaults that reads rely on.
  struct Case {
    const char* table;
    const char* column;
    Column want;
  } cases[] = {
      {"profiles", "id", {"TEXT", false, std::nullopt, 1}},
      {"profiles", "updated_at", {"TEXT", false, std::nullopt, 0}},
      {"profiles", "created_at", {"TEXT", false, "CURRENT_TIMESTAMP", 0}},
      {"profile_settings", "idle_pause_minutes", {"INTEGER", false, "5", 0}},
      {"profile_settings", "idle_pause_seconds", {"INTEGER", false, std::nullopt, 0}},
      {"settings", "language", {"TEXT", false, "'tr'", 0}},
      {"settings", "uninstall_protection_enabled", {"INTEGER", false, "1", 0}},
      {"settings", "auto_login_mode", {"TEXT", false, "'last_active'", 0}},
      {"settings", "clean_exit", {"INTEGER", false, "1", 0}},
      {"daily_state_new", "remaining_minutes", {"REAL", true, std::nullopt, 0}},
      {"daily_state_new", "manual_limit", {"REAL", false, std::nullopt, 0}},
      {"shared_budget", "day_adjust", {"REAL", true, "0", 0}},
      {"shared_budget", "date", {"TEXT", true, std::nullopt, 2}},
      {"usage_logs", "synced", {"INTEGER", false, "0", 0}},
      {"usage_logs", "last_seen_at", {"TEXT", false, std::nullopt, 0}},
      {"messages", "read_synced", {"INTEGER", true, "1", 0}},
      {"child_requests", "request_type", {"TEXT", false, "'extra_time'", 0}},
      {"child_requests", "supabase_id", {"TEXT", false, std::nullopt, 0}},
      {"profile_screen_lock", "locked", {"INTEGER", true, "0", 0}},
      {"profile_weekly_schedule", "day_of_week", {"INTEGER", false, std::nullopt, 2}},
      {"device_config", "is_registered", {"INTEGER", false, "0", 0}},
      {"device_config", "updated_at", {"TEXT", false, "CURRENT_TIMESTAMP", 0}},
  };
  for (const auto& c : cases) {
    auto cols = columns(**db, c.table);
    ASSERT_TRUE(cols.count(c.column)) << c.table << "." << c.column;
    EXPECT_EQ(cols[c.column], c.want) << c.table << "." << c.column;
  }
  EXPECT_EQ(columns(**db, "settings").size(), 28u);
  EXPECT_EQ(columns(**db, "profile_settings").size(), 13u);
  EXPECT_EQ(columns(**db, "device_config").size(), 11u);
}

TEST(OpenDatabase, SecondOpenChangesNothing) {
  TempDir tmp;
  std::string before;
  {
    auto db = open_database(tmp.path());
    ASSERT_TRUE(db);
    before = table_dump(**db);
  }
  LogCapture out;
  auto db = open_database(tmp.path());
  ASSERT_TRUE(db) << db.error().message;
  EXPECT_EQ(table_dump(**db), before);
  EXPECT_TRUE(printed(out).empty());
}

TEST(OpenDatabase, ForeignKeysCascadeAndRefuseUnknownProfiles) {
  TempDir tmp;
  auto db = open_database(tmp.path());
  ASSERT_TRUE(db);
  auto& d = **db;
  auto hold = d.lock();
  ASSERT_TRUE(hold->execute("INSERT INTO profiles (id, name) VALUES ('p', 'P')"));
  ASSERT_TRUE(hold->execute("INSERT INTO profile_settings (profile_id) VALUES ('p')"));
  ASSERT_TRUE(hold->execute("INSERT INTO usage_logs (profile_id, date, start_time) VALUES ('p', 'd', 's')"));
  ASSERT_TRUE(hold->execute("INSERT INTO child_requests (profile_id) VALUES ('p')"));
  ASSERT_TRUE(hold->execute("INSERT INTO profile_weekly_schedule (profile_id, day_of_week) VALUES ('p', 1)"));
  ASSERT_TRUE(hold->execute("INSERT INTO usage_logs (profile_id, date, start_time) VALUES (NULL, 'd', 's')"));

  auto refused = hold->execute("INSERT INTO profile_settings (profile_id) VALUES ('ghost')");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "FOREIGN KEY constraint failed");

  ASSERT_TRUE(hold->execute("DELETE FROM profiles WHERE id = 'p'"));
  for (const char* t : {"profile_settings", "child_requests", "profile_weekly_schedule"}) {
    EXPECT_EQ(count(d, std::string("SELECT COUNT(*) FROM ") + t + " WHERE profile_id = 'p'"), 0) << t;
  }
  EXPECT_EQ(count(d, "SELECT COUNT(*) FROM usage_logs"), 1);  // only the NULL-profile row stays
}

class LegacyOpen : public ::testing::Test {
 protected:
  void load(const char* fixture) {
    auto conn = sql::Connection::open(tmp.path() / "holvanta.db");
    ASSERT_TRUE(conn);
    std::ifstream in(std::string(HOLVANTA_STORE_FIXTURES) + "/" + fixture);
    std::stringstream sql;
    sql << in.rdbuf();
    ASSERT_FALSE(sql.str().empty());
    ASSERT_TRUE(conn->exec_script(sql.str()));
  }
  void script(const std::string& sql) {
    auto conn = sql::Connection::open(tmp.path() / "holvanta.db");
    ASSERT_TRUE(conn->exec_script(sql));
  }
  TempDir tmp;
};

TEST_F(LegacyOpen, SingleProfileLayoutBecomesOneProfileWithItsSettingsScheduleAndData) {
  load("legacy_single_profile.sql");
  auto db = open_database(tmp.path());
  ASSERT_TRUE(db) << db.error().message;
  auto& d = **db;

  auto profiles = list_profiles(d);
  ASSERT_EQ(profiles->size(), 1u);
  const auto& mia = (*profiles)[0];
  EXPECT_EQ(mia.name, "Mia");
  auto ps = load_profile_settings(d, mia.id);
  EXPECT_EQ(ps->daily_limit_minutes, 90);
  EXPECT_EQ(ps->warning_minutes, 5);
  EXPECT_EQ(ps->time_expired_action, "logout");
  EXPECT_TRUE(ps->use_weekly_schedule);
  EXPECT_EQ(ps->idle_pause_seconds, 300);

  auto week = load_weekly_schedule(d, mia.id);
  ASSERT_EQ(week->size(), 7u);
  EXPECT_EQ((*week)[0], (WeeklyScheduleEntry{0, 180, true}));
  EXPECT_EQ((*week)[3], (WeeklyScheduleEntry{3, 60, false}));
  EXPECT_EQ(count(d, "SELECT COUNT(*) FROM profile_weekly_schedule WHERE profile_id = '" + mia.id + "'"), 7);

  // Settings kept and the later columns added with their defaults.
  auto s = load_settings(d);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->pin_hash, "$2b$12$legacyhash");
  EXPECT_EQ(s->language, "en");
  EXPECT_TRUE(s->onboarding_completed);
  EXPECT_EQ(s->auto_login_mode, "last_active");
  EXPECT_TRUE(s->uninstall_protection_enabled);
  EXPECT_EQ(count(d, "SELECT clean_exit FROM settings WHERE id = 1"), 1);

  // Old tables keep their rows and gain the columns of the later layouts.
  EXPECT_EQ(count(d, "SELECT COUNT(*) FROM daily_state WHERE used_minutes = 0 AND profile_id IS NULL"), 1);
  EXPECT_EQ(
      count(d, "SELECT COUNT(*) FROM usage_logs WHERE synced = 0 AND profile_id IS NULL AND last_seen_at IS NULL"), 1);
  EXPECT_EQ(count(d, "SELECT COUNT(*) FROM device_config"), 1);

  // A later open migrates nothing again.
  db->reset();
  auto again = open_database(tmp.path());
  ASSERT_TRUE(again);
  EXPECT_EQ(list_profiles(**again)->size(), 1u);
  EXPECT_EQ(count(**again, "SELECT COUNT(*) FROM profile_weekly_schedule"), 7);
}

TEST_F(LegacyOpen, EmptyProfilesWithoutChildNameOrScheduleGiveOneChildWithoutWeeklyRows) {
  script(
      "CREATE TABLE settings (id INTEGER PRIMARY KEY CHECK (id = 1), pin_hash TEXT, secret_question TEXT, "
      "secret_answer_hash TEXT, language TEXT DEFAULT 'tr', "
      "hidden_mode INTEGER DEFAULT 0, onboarding_completed INTEGER DEFAULT 0, auto_start INTEGER DEFAULT 0, "
      "daily_limit_minutes INTEGER DEFAULT 120, warning_minutes INTEGER DEFAULT 10, "
      "time_expired_action TEXT DEFAULT 'screen');"
      "INSERT INTO settings (id) VALUES (1);"
      "CREATE TABLE profiles (id TEXT PRIMARY KEY, name TEXT NOT NULL, avatar_url TEXT, pin_hash TEXT, "
      "created_at TEXT DEFAULT CURRENT_TIMESTAMP);");
  auto db = open_database(tmp.path());
  ASSERT_TRUE(db) << db.error().message;
  auto profiles = list_profiles(**db);
  ASSERT_EQ(profiles->size(), 1u);
  EXPECT_EQ((*profiles)[0].name, "Child");
  EXPECT_EQ(count(**db, "SELECT COUNT(*) FROM profile_weekly_schedule"), 0);
  auto s = load_settings(**db);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->auto_login_mode, "last_active");
  EXPECT_FALSE(s->auto_update);
}

// A legacy row that a migration cannot carry over undoes that migration only: the agent still
// starts, on the current layout, with the old rows where they were.
TEST_F(LegacyOpen, MigrationThatCannotCopyItsRowsIsUndoneAndTheOpenGoesOn) {
  struct Case {
    const char* name;
    const char* legacy;
    int profiles;
    int weekly_rows;
    const char* logged;
  } cases[] = {
      {"settings without the deprecated columns",
       "CREATE TABLE settings (id INTEGER PRIMARY KEY, language TEXT);"
       "INSERT INTO settings (id, language) VALUES (1, 'en');",
       0, 0,
       "[DB] Moving the settings to a first profile failed, the old rows stay where they were: no such column: "
       "daily_limit_minutes"},
      {"weekly schedule without its enabled column",
       "CREATE TABLE weekly_schedule (day_of_week INTEGER, limit_minutes INTEGER);"
       "INSERT INTO weekly_schedule VALUES (0, 90), (1, 60);",
       1, 0,
       "[DB] Copying the weekly schedule to the first profile failed, the old rows stay where they were: no such "
       "column: enabled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    {
      auto conn = sql::Connection::open(dir.path() / "holvanta.db");
      ASSERT_TRUE(conn->exec_script(c.legacy));
    }
    LogCapture out;
    auto db = open_database(dir.path());
    ASSERT_TRUE(db) << db.error().message;
    auto& d = **db;
    EXPECT_EQ(count(d, "SELECT COUNT(*) FROM profiles"), c.profiles);
    EXPECT_EQ(count(d, "SELECT COUNT(*) FROM profile_settings"), c.profiles);
    EXPECT_EQ(count(d, "SELECT COUNT(*) FROM profile_weekly_schedule"), c.weekly_rows);
    EXPECT_EQ(count(d, "SELECT COUNT(*) FROM device_config"), 1);  // the steps after it ran
    EXPECT_EQ(out.messages(log::Level::Error), std::vector<std::string>{c.logged});
    // "Migrated ..." only for a profile that was committed.
    EXPECT_EQ(printed(out).size(), static_cast<size_t>(c.profiles));
    if (c.weekly_rows == 0 && c.profiles == 1) {
      EXPECT_EQ(count(d, "SELECT COUNT(*) FROM weekly_schedule"), 2);  // the old rows stay
    }
  }
}

TEST(OpenDatabase, AFatalStepUndoesEveryStepBeforeIt) {
  TempDir tmp;
  {
    // A view where the last single row belongs: its insert is the last fatal step to fail.
    auto conn = sql::Connection::open(tmp.path() / "holvanta.db");
    ASSERT_TRUE(conn);
    ASSERT_TRUE(conn->exec_script("CREATE VIEW device_config AS SELECT 1 AS id"));
  }
  auto db = open_database(tmp.path());
  ASSERT_FALSE(db);
  auto conn = sql::Connection::open(tmp.path() / "holvanta.db");
  ASSERT_TRUE(conn);
  EXPECT_EQ(*conn->query_one<int64_t>("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'", sql::first_int64), 0);
}

TEST(OpenDatabase, FailsWithTheEngineErrorOnAFileThatIsNotADatabase) {
  TempDir tmp;
  std::ofstream(tmp.path() / "holvanta.db") << "this is not a database file, just some text that is long enough";
  auto db = open_database(tmp.path());
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().message, "file is not a database");
}

TEST(OpenDatabase, FailsNamingThePathWhenTheDirectoryCannotBeUsed) {
  TempDir tmp;
  auto blocker = tmp.path() / "file";
  std::ofstream(blocker) << "x";  // a file where the data directory should be
  auto db = open_database(blocker / "data");
  ASSERT_FALSE(db);
  EXPECT_NE(db.error().message.find((blocker / "data" / "holvanta.db").string()), std::string::npos)
      << db.error().message;
}

}  // namespace

// The store holds the family's registration and the parent's hashes: no other user may read it,
// whatever the umask, and a folder left open by an earlier version is closed again.
TEST(Store, DataFolderAndFilesAreTheUsersAlone) {
  TempDir dir;
  const auto data = dir.path() / "data";
  std::filesystem::create_directories(data);
  std::filesystem::permissions(data, std::filesystem::perms::all);
  const mode_t old_mask = ::umask(0);
  auto db = open_database(data);
  ::umask(old_mask);
  ASSERT_TRUE(db) << db.error().message;
  ASSERT_TRUE((*db)->lock()->exec_script(
      "PRAGMA journal_mode=WAL; CREATE TABLE perm_probe (v); INSERT INTO perm_probe VALUES (1);"));
  struct stat st {};
  ASSERT_EQ(::stat(data.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << entry.path();
  }
}
