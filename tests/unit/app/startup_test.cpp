#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "app/process_state.hpp"
#include "app/repair.hpp"
#include "app/shutdown.hpp"
#include "app/startup.hpp"
#include "app_fixture.hpp"
#include "store/daily_state.hpp"
#include "store/device_config.hpp"
#include "store/settings.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;
using testing::AppFixture;

// Start-up opens the store itself.
class StartupTest : public AppFixture {
 protected:
  StartupTest() : AppFixture(StoreLeftToSetup{}) {}
  ~StartupTest() override { app.process->stop_services(); }

  SetupOptions options() {
    SetupOptions o = default_setup_options();
    o.running_version = "1.0.37";
    o.start_watchers = false;
    o.start_cloud_tasks = [this](const AppHandle& started) {
      cloud_tasks_started_with_state = started.state && started.monitor;
    };
    return o;
  }

  // Opens the store, lets `prepare` write into it, and closes it again, as a previous run would.
  template <typename F>
  void previous_run(F prepare) {
    open_state();
    prepare();
    app.state.reset();
  }

  bool cloud_tasks_started_with_state = false;

  std::string now_text() { return timefmt::to_rfc3339_local(clock->wall()); }
  std::string at(std::chrono::seconds offset) { return timefmt::to_rfc3339_local(clock->wall() + offset); }
  std::string today() { return timefmt::local_date(clock->wall()); }
  std::string yesterday() { return timefmt::add_days(today(), -1); }

  std::string child_id() {
    auto hold = db().lock();
    return *hold->query_one<std::string>("SELECT id FROM profiles WHERE name = 'Child'", sql::first_text);
  }

  template <typename T>
  T scalar(const std::string& sql) {
    auto hold = db().lock();
    auto v = hold->query_one<T>(sql, [](const sql::Statement& s) -> Result<T> {
      if constexpr (std::is_same_v<T, std::string>)
        return s.text(0);
      else if constexpr (std::is_same_v<T, double>)
        return s.real(0);
      else
        return s.int64(0);
    });
    EXPECT_TRUE(v) << sql << ": " << v.error().message;
    return v ? *v : T{};
  }
};

TEST_F(StartupTest, FirstRunOpensTheStoreMarksTheRunAndBuildsTheTray) {
  auto plist = dir / "home" / "Library/LaunchAgents/com.quarnivel.holvanta.plist";
  std::filesystem::create_directories(plist.parent_path());
  std::ofstream(plist) << "<plist/>";

  const auto monitor = app.monitor;
  ASSERT_TRUE(setup(app, options()));

  EXPECT_FALSE(std::filesystem::exists(plist));
  ASSERT_TRUE(app.state);
  EXPECT_EQ(app.monitor, monitor);  // the one the handlers were installed with
  EXPECT_TRUE(std::filesystem::exists(dir / "data" / "holvanta.db"));
  EXPECT_EQ(scalar<int64_t>("SELECT clean_exit FROM settings WHERE id = 1"), 0);
  EXPECT_EQ(scalar<std::string>("SELECT app_heartbeat_at FROM settings WHERE id = 1"), now_text());
  EXPECT_EQ(scalar<std::string>("SELECT run_version FROM settings WHERE id = 1"), "1.0.37");
  EXPECT_FALSE(app.process->part<AppProcessState>().unexpected_close_minutes.peek());
  EXPECT_TRUE(cloud_tasks_started_with_state);
  for (auto part : {"[Timer]", "[OffTimer]", "[SessionGuard]", "[Startup]", "[DB] Removing", "[AutoUpdate]"}) {
    EXPECT_TRUE(logs.containing(part).empty()) << part;
  }

  EXPECT_EQ(shell->tray_tooltip(), "Holvanta - Ebeveyn Kontrol");
  auto items = shell->tray_items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "show");
  EXPECT_EQ(items[0].text, "Göster");
  EXPECT_EQ(items[1].id, "parent");
  EXPECT_EQ(items[1].text, "Ebeveyn Paneli");
  EXPECT_EQ(items[2].id, "quit");
  EXPECT_EQ(items[2].text, "Çıkış");

  // Outside hidden mode the Dock icon is shown; the fallback show waits its ten seconds.
  EXPECT_EQ(shell->activation_policies(), std::vector<ActivationPolicy>{ActivationPolicy::Regular});
  EXPECT_TRUE(delays->wait_for_delay(10000ms));
  EXPECT_FALSE(shell->window("main")->visible);
}

std::set<std::string> thread_names() {
  std::set<std::string> out;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    out.insert(name);
  }
  return out;
}

// Polls with a deadline.
template <typename F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST_F(StartupTest, TheWatchersStartAfterTheLockProbeAndStopAtExit) {
  platform->set([](FakePlatform::Answers& a) { a.session = SessionState{true, true}; });
  SetupOptions o = options();
  o.start_watchers = true;
  ASSERT_TRUE(setup(app, o));
  EXPECT_TRUE(logs.has("[SessionGuard] Started, OS session locked"));
  EXPECT_TRUE(app.process->session_flags.os_session_locked.load());
  const std::set<std::string> watchers = {"watchers", "site-visits"};
  const auto running = [&] {
    auto names = thread_names();
    return std::count_if(watchers.begin(), watchers.end(), [&](const std::string& n) { return names.contains(n); });
  };
  EXPECT_TRUE(eventually([&] { return running() == 2; }));
  on_app_exit(app);
  EXPECT_EQ(running(), 0);  // joined before the shutdown steps ran
}

TEST_F(StartupTest, StoreThatOpensOnTheSecondTryStartsQuietly) {
  int attempts = 0;
  auto o = options();
  o.open_store = [&](const std::filesystem::path& d) -> Result<std::shared_ptr<Database>> {
    if (++attempts == 1) return fail("database is locked", ErrorKind::Storage);
    return open_database(d);
  };
  ASSERT_TRUE(setup(app, o));
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(delays->delays().front(), 300ms);
  EXPECT_TRUE(logs.containing("[Setup]").empty());
}

TEST_F(StartupTest, StoreThatFailsTwiceStopsStartUpWithTheSecondError) {
  int attempts = 0;
  auto o = options();
  o.open_store = [&](const std::filesystem::path&) -> Result<std::shared_ptr<Database>> {
    return fail(++attempts == 1 ? "first" : "disk I/O error", ErrorKind::Storage);
  };
  auto st = setup(app, o);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "Database init failed: disk I/O error");
  EXPECT_TRUE(logs.has("[Setup] Failed to initialize database: disk I/O error"));
  EXPECT_FALSE(app.state);
  EXPECT_TRUE(shell->tray_items().empty());
}

// A store that is not one, or is damaged, stops no start: it is kept whole under a name with the
// time, a new store is made with the pairing where the old row can still be read, and the parent
// hears of it at the next contact as of an unexpected close.
TEST_F(StartupTest, ADamagedStoreIsSetAsideAndANewOneKeepsThePairingWhereItCanBeRead) {
  struct Case {
    const char* name;
    bool zero_whole_file;  // else the last pages, the usage history
    bool pairing_kept;
  } cases[] = {{"the file is zeroed", true, false}, {"pages of its history are zeroed", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto data = dir / "data";
    std::filesystem::remove_all(data);
    previous_run([&] {
      ASSERT_TRUE(save_device_registration(db(), *clock, "device-1", "token-1", std::nullopt, "family-1"));
      for (int i = 0; i < 60; ++i)
        exec("INSERT INTO usage_logs (profile_id, date, start_time) VALUES (NULL, '" + today() + "', '" + now_text() +
             "')");
    });
    const auto file = data / "holvanta.db";
    const auto size = std::filesystem::file_size(file);
    {
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      const auto from = c.zero_whole_file ? 0 : size - 6 * 1024;
      f.seekp(static_cast<std::streamoff>(from));
      const std::string zeros(c.zero_whole_file ? size : 4 * 1024, '\0');
      f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    logs.clear();

    ASSERT_TRUE(setup(app, options()));
    const auto kept = data / ("holvanta-damaged-" + std::string("20250615-120000") + ".db");
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(std::filesystem::file_size(kept), size);
    EXPECT_EQ(logs.containing("kept as holvanta-damaged-20250615-120000.db, starting with a new one").size(), 1u);
    const auto waits = delays->delays();
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 300ms), 0) << "a damaged store is not tried again";
    EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM usage_logs"), 0);
    auto config = load_device_config(db());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->paired(), c.pairing_kept);
    EXPECT_EQ(config->device_token == "token-1", c.pairing_kept);
    EXPECT_TRUE(app.process->part<AppProcessState>().unexpected_close_minutes.take().has_value());
    app.state.reset();
  }
}

TEST_F(StartupTest, UnresolvableDataDirectoryStopsStartUp) {
  platform->set([](FakePlatform::Answers& a) { a.data_dir = fail("Could not resolve the home directory"); });
  auto st = setup(app, options());
  ASSERT_FALSE(st);
  EXPECT_TRUE(logs.has("[Setup] Failed to resolve app_data_dir: Could not resolve the home directory"));
}

TEST_F(StartupTest, TrayFailureStopsStartUp) {
  shell->inject_failure("tray");
  auto st = setup(app, options());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "injected failure: tray");
}

TEST_F(StartupTest, DuplicateProfilesKeepTheOldestOfEachExactName) {
  previous_run([&] {
    exec(R"(
      INSERT INTO profiles (id, name, created_at) VALUES
        ('a2', 'Anna', '2024-02-01 10:00:00'), ('a1', 'Anna', '2024-01-01 10:00:00'),
        ('a3', 'Anna', '2024-03-01 10:00:00'), ('lower', 'anna', '2023-01-01 10:00:00');
      INSERT INTO profile_settings (profile_id) VALUES ('a1'), ('a2'), ('a3');
      INSERT INTO usage_logs (profile_id, date, start_time, end_time) VALUES
        ('a3', '2024-03-02', '2024-03-02T10:00:00+00:00', '2024-03-02T10:05:00+00:00');
    )");
  });
  ASSERT_TRUE(setup(app, options()));
  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM profiles WHERE name = 'Anna'"), 1);
  EXPECT_EQ(scalar<std::string>("SELECT id FROM profiles WHERE name = 'Anna'"), "a1");
  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM profiles WHERE id = 'lower'"), 1);
  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM profile_settings WHERE profile_id IN ('a2','a3')"), 0);
  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM usage_logs WHERE profile_id = 'a3'"), 0);
  EXPECT_EQ(logs.containing("[DB] Removing duplicate profile"),
            (std::vector<std::string>{"[DB] Removing duplicate profile: name='Anna', id='a2'",
                                      "[DB] Removing duplicate profile: name='Anna', id='a3'"}));
  EXPECT_TRUE(logs.has("[Startup] Cleaned up 2 duplicate profile(s)"));
}

TEST_F(StartupTest, InterruptedUsageLogsCloseAtTheirLastHeartbeatAndRollUpTheirDays) {
  std::string child, day = today(), y = yesterday();
  previous_run([&] {
    child = child_id();
    exec("INSERT INTO profiles (id, name) VALUES ('noday', 'Other')");
    auto log = [&](int id, const std::string& profile, const std::string& date, const std::string& start,
                   const std::string& seen) {
      exec("INSERT INTO usage_logs (id, profile_id, date, start_time, last_seen_at) VALUES (" + std::to_string(id) +
           ", '" + profile + "', '" + date + "', '" + start + "', " + (seen.empty() ? "NULL" : "'" + seen + "'") + ")");
    };
    log(1, child, day, at(-3600s), at(-1800s));               // today: 30 min up to its heartbeat
    log(2, child, y, at(-26h), "2000-01-01T00:00:00+00:00");  // yesterday, heartbeat before start: 0 min
    log(3, "noday", day, at(-600s), "");                      // no heartbeat, no day row
    log(4, "noday", "2000-01-01", "not a time", at(-60s));    // unreadable start: left open
    exec("INSERT INTO usage_logs (profile_id, date, start_time, end_time, duration_minutes) VALUES ('" + child +
         "', '" + day + "', '" + at(-7200s) + "', '" + at(-6600s) + "', 10.0)");
    exec("INSERT INTO daily_state_new (profile_id, date, remaining_minutes, used_minutes, is_active) VALUES ('" +
         child + "', '" + day + "', 5, 0, 1), ('" + child + "', '" + y + "', 7, 99, 1)");
  });
  ASSERT_TRUE(setup(app, options()));

  EXPECT_EQ(scalar<std::string>("SELECT end_time FROM usage_logs WHERE id = 1"), at(-1800s));
  EXPECT_DOUBLE_EQ(scalar<double>("SELECT duration_minutes FROM usage_logs WHERE id = 1"), 30.0);
  EXPECT_EQ(scalar<std::string>("SELECT end_time FROM usage_logs WHERE id = 2"), at(-26h));
  EXPECT_DOUBLE_EQ(scalar<double>("SELECT duration_minutes FROM usage_logs WHERE id = 2"), 0.0);
  EXPECT_EQ(scalar<std::string>("SELECT end_time FROM usage_logs WHERE id = 3"), at(-600s));
  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM usage_logs WHERE id = 4 AND end_time IS NULL"), 1);
  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM daily_state_new WHERE profile_id = 'noday'"), 0);

  // Today: used = 10 closed + 30 recovered, not active, remaining = 120 - 40.
  std::string today_row = "FROM daily_state_new WHERE profile_id = '" + child + "' AND date = '" + day + "'";
  EXPECT_DOUBLE_EQ(scalar<double>("SELECT used_minutes " + today_row), 40.0);
  EXPECT_EQ(scalar<int64_t>("SELECT is_active " + today_row), 0);
  EXPECT_DOUBLE_EQ(scalar<double>("SELECT remaining_minutes " + today_row), 80.0);
  // Yesterday: used recomputed, not active, remaining untouched.
  std::string y_row = "FROM daily_state_new WHERE profile_id = '" + child + "' AND date = '" + y + "'";
  EXPECT_DOUBLE_EQ(scalar<double>("SELECT used_minutes " + y_row), 0.0);
  EXPECT_EQ(scalar<int64_t>("SELECT is_active " + y_row), 0);
  EXPECT_DOUBLE_EQ(scalar<double>("SELECT remaining_minutes " + y_row), 7.0);

  EXPECT_TRUE(logs.has("[Timer] Closed interrupted usage log 1 at its last heartbeat (30.0 min)"));
  EXPECT_TRUE(logs.has("[Timer] Closed interrupted usage log 2 at its last heartbeat (0.0 min)"));
}

// The clock was set back a day between two runs: the start counts on in the newest day with use,
// rolling up its interrupted log as today's, and opens no earlier day.
TEST_F(StartupTest, AStartAfterTheClockWentBackKeepsTheNewestDayWithUse) {
  std::string child;
  const std::string newest = timefmt::add_days(today(), 1);
  previous_run([&] {
    child = child_id();
    exec("INSERT INTO usage_logs (profile_id, date, start_time, end_time, duration_minutes) VALUES ('" + child +
         "', '" + newest + "', '" + at(-7200s) + "', '" + at(-3000s) + "', 70.0)");
    exec("INSERT INTO usage_logs (profile_id, date, start_time, last_seen_at) VALUES ('" + child + "', '" + newest +
         "', '" + at(-3600s) + "', '" + at(-1800s) + "')");
    exec("INSERT INTO daily_state_new (profile_id, date, remaining_minutes, used_minutes, is_active) VALUES ('" +
         child + "', '" + newest + "', 50, 70, 1)");
  });
  ASSERT_TRUE(setup(app, options()));

  auto day = today_daily_state(db(), *clock, child);
  ASSERT_TRUE(day) << day.error().message;
  EXPECT_EQ(day->date, newest);
  EXPECT_DOUBLE_EQ(day->used_minutes, 100.0);
  EXPECT_DOUBLE_EQ(day->remaining_minutes, 20.0);
  EXPECT_FALSE(day->is_active);
  EXPECT_EQ(scalar<int64_t>("SELECT COUNT(*) FROM daily_state_new WHERE date <> '" + newest + "'"), 0);
}

TEST_F(StartupTest, InterruptedUsageLogKeepsTheOffsetOfItsHeartbeat) {
  previous_run([&] {
    exec(
        "INSERT INTO usage_logs (id, profile_id, date, start_time, last_seen_at) VALUES (9, NULL, '2025-03-01', "
        "'2025-03-01T10:00:00.5+03:00', '2025-03-01T10:01:30.5+03:00')");
  });
  ASSERT_TRUE(setup(app, options()));
  EXPECT_EQ(scalar<std::string>("SELECT end_time FROM usage_logs WHERE id = 9"), "2025-03-01T10:01:30.500+03:00");
  EXPECT_DOUBLE_EQ(scalar<double>("SELECT duration_minutes FROM usage_logs WHERE id = 9"), 1.5);
}

TEST_F(StartupTest, InterruptedOffTimerSegmentsCloseAtTheirHeartbeatOrNow) {
  previous_run([&] {
    exec(
        "INSERT INTO off_timer_logs (id, profile_id, date, start_time, last_seen_at) VALUES "
        "(1, 'p', '" +
        today() + "', '" + at(-600s) + "', '" + at(-300s) +
        "'), "
        "(2, 'p', '" +
        today() + "', '" + at(-120s) + "', 'garbage')");
  });
  ASSERT_TRUE(setup(app, options()));
  EXPECT_EQ(scalar<std::string>("SELECT end_time FROM off_timer_logs WHERE id = 1"), at(-300s));
  EXPECT_DOUBLE_EQ(scalar<double>("SELECT duration_minutes FROM off_timer_logs WHERE id = 1"), 5.0);
  EXPECT_EQ(scalar<std::string>("SELECT end_time FROM off_timer_logs WHERE id = 2"), now_text());
  EXPECT_DOUBLE_EQ(scalar<double>("SELECT duration_minutes FROM off_timer_logs WHERE id = 2"), 2.0);
  EXPECT_TRUE(logs.has("[OffTimer] Closed 2 interrupted segment(s) at their last heartbeat"));
}

TEST_F(StartupTest, UncleanExitIsReportedOnlyWithoutARestartSinceTheHeartbeat) {
  struct Case {
    const char* name;
    std::optional<int> clean_exit;  // none: NULL
    std::optional<std::chrono::seconds> heartbeat_ago;
    std::optional<std::chrono::seconds> boot_ago;  // none: boot time unknown
    std::optional<int64_t> minutes;
  } cases[] = {
      {"thirty seconds down counts one minute", 0, 30s, 2h, 1},
      {"just under an hour", 0, 3599s, 2h, 59},
      {"machine restarted since", 0, 2h, 1h, std::nullopt},
      {"clean exit", 1, 30s, 2h, std::nullopt},
      {"no mark counts as clean", std::nullopt, 30s, 2h, std::nullopt},
      {"no heartbeat", 0, std::nullopt, 2h, std::nullopt},
      {"boot time unknown", 0, 30s, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_state();
    auto hold = db().lock();
    std::optional<std::string> hb;
    if (c.heartbeat_ago) hb = at(-*c.heartbeat_ago);
    ASSERT_TRUE(
        hold->execute("UPDATE settings SET clean_exit = ?1, app_heartbeat_at = ?2 WHERE id = 1", c.clean_exit, hb));
    std::optional<WallTime> boot;
    if (c.boot_ago) boot = clock->wall() - *c.boot_ago;
    EXPECT_EQ(detect_unclean_exit(db(), clock->wall(), boot), c.minutes);
  }
}

TEST_F(StartupTest, UncleanExitMinutesAreKeptForTheSyncReport) {
  previous_run([&] {
    auto hold = db().lock();
    ASSERT_TRUE(hold->execute("UPDATE settings SET clean_exit = 0, app_heartbeat_at = ?1 WHERE id = 1", at(-600s)));
  });
  ASSERT_TRUE(setup(app, options()));
  EXPECT_EQ(app.process->part<AppProcessState>().unexpected_close_minutes.peek(), 10);
  EXPECT_TRUE(logs.has("[SessionGuard] Previous run was closed unexpectedly, down for 10 min"));
  EXPECT_EQ(scalar<int64_t>("SELECT clean_exit FROM settings WHERE id = 1"), 0);
}

TEST_F(StartupTest, ANewVersionIsAnnouncedOnceAndAFirstRunIsNot) {
  open_state();
  EXPECT_FALSE(record_run_version(db(), "1.0.36"));  // no previous version
  EXPECT_TRUE(record_run_version(db(), "1.0.37"));
  EXPECT_TRUE(logs.has("[AutoUpdate] Now running 1.0.37"));
  EXPECT_FALSE(record_run_version(db(), "1.0.37"));
  EXPECT_EQ(logs.containing("[AutoUpdate] Now running").size(), 1u);
}

}  // namespace
}  // namespace holvanta
