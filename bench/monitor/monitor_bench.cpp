// Cost of one tick of each watcher thread while a child's timer runs, with 0 and 100,000 rows of
// usage-log history: a tick must not grow with history. The clock moves one second per tick, so
// the session guard's ten-second heartbeat and settings refresh fall in every tenth iteration.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "monitor/activity_monitor.hpp"
#include "monitor/activity_tick.hpp"
#include "monitor/monitor_effects.hpp"
#include "core/session_flags.hpp"
#include "monitor/session_guard.hpp"
#include "monitor/sites.hpp"
#include "platform/fake/fake_platform.hpp"
#include "store/app_state.hpp"
#include "store/daily_state.hpp"
#include "store/database.hpp"
#include "store/profiles.hpp"
#include "store/usage_logs.hpp"
#include "util/clock.hpp"
#include "util/timefmt.hpp"

using namespace holvanta;

namespace {

class NoEffects final : public MonitorEffects {
 public:
  void emit(const std::string&, const nlohmann::json&) override {}
  void request_budget_push() override {}
  void show_idle_indicator() override {}
  void resume_idle_indicator() override {}
  void show_eye_break() override {}
};

struct World {
  std::filesystem::path dir;
  std::shared_ptr<Database> db;
  std::shared_ptr<AppState> state;
  std::string profile;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(*timefmt::parse_rfc3339("2025-03-10T12:00:00Z"));
  FakePlatform platform;
  SessionFlags flags;
  NoEffects effects;

  explicit World(int64_t history) {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("holvanta-bench-" + std::to_string(rd()));
    db = *open_database(dir);
    profile = (*list_profiles(*db))[0].id;
    auto st = db->transaction([&](sql::Connection& c) -> Status {
      for (int64_t i = 0; i < history; ++i) {
        std::string date = timefmt::add_days("2025-03-09", -static_cast<int>(i / 8));
        auto r = c.execute("INSERT INTO usage_logs (profile_id, date, start_time, end_time, duration_minutes, synced) "
                           "VALUES (?1, ?2, ?3, ?3, 7.5, 1)",
                           profile, date, date + "T10:00:00+00:00");
        if (!r) return std::unexpected(r.error());
      }
      return {};
    });
    if (!st) throw std::runtime_error(st.error().message);
    if (auto on = db->lock()->execute("UPDATE profile_settings SET track_sites = 1 WHERE profile_id = ?1", profile); !on) {
      throw std::runtime_error(on.error().message);
    }
    state = std::make_shared<AppState>(db);
    state->active_profile_id->set(profile);
    auto day = today_daily_state(*db, *clock, profile);
    if (!day) throw std::runtime_error(day.error().message);
    day->is_active = true;
    (void)save_daily_state(*db, profile, *day);
    (void)insert_usage_log(*db, profile, timefmt::local_date(clock->wall()), timefmt::to_rfc3339_local(clock->wall()));
    platform.set([](FakePlatform::Answers& a) {
      // A browser on one page, with site tracking on: the site-visit tick's full path.
      a.frontmost = FrontmostApp{"org.mozilla.firefox", "Firefox", "/usr/lib/firefox/firefox", 5000};
      a.address_fields[5000] = AddressFieldRead{AddressFieldRead::Outcome::Text, "https://example.com/page"};
      a.idle_seconds = 3.0;
    });
  }
  ~World() {
    state.reset();
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_SessionGuardTick(benchmark::State& bench) {
  World w(bench.range(0));
  SessionGuard guard(GuardContext{*w.state, *w.clock, w.platform, w.flags, w.effects});
  for (auto _ : bench) {
    w.clock->advance(std::chrono::seconds(1));
    guard.tick();
  }
}

void BM_ActivityMonitorTick(benchmark::State& bench) {
  World w(bench.range(0));
  ActivityMonitor monitor(w.clock);
  set_monitor_profile(monitor, w.profile);
  ActivityTicker ticker(monitor, w.platform, *w.clock, w.effects);
  for (auto _ : bench) {
    w.clock->advance(std::chrono::seconds(1));
    ticker.tick();
  }
}

void BM_SiteVisitsTick(benchmark::State& bench) {
  World w(bench.range(0));
  ActivityMonitor monitor(w.clock);
  set_monitor_profile(monitor, w.profile);
  // The activity monitor's thread is what records the browser in front.
  ActivityTicker(monitor, w.platform, *w.clock, w.effects).tick();
  SiteTracker sites(*w.state, monitor, w.platform, *w.clock, w.flags);
  for (auto _ : bench) {
    w.clock->advance(std::chrono::seconds(1));
    sites.tick();
  }
}

}  // namespace

BENCHMARK(BM_SessionGuardTick)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ActivityMonitorTick)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SiteVisitsTick)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
