// The sync engine end to end against the fake backend: the scheduler and the doorbell on their own
// threads, the sync commands through the dispatcher's table.
#include <gtest/gtest.h>

#include <mutex>

#include "app/command_table.hpp"
#include "app/sync_steps.hpp"
#include "commands/contexts.hpp"
#include "commands/supabase.hpp"
#include "core/command_args.hpp"
#include "fake_backend/backend_fixture.hpp"
#include "gui/wait.hpp"
#include "integration/run_command.hpp"
#include "store/daily_state.hpp"
#include "store/device_config.hpp"
#include "store/profiles.hpp"
#include "store/usage_logs.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "sync/doorbell.hpp"
#include "sync/scheduler.hpp"
#include "sync/sync_steps.hpp"
#include "util/json.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;
using testing::BackendFixture;
using testing::LogCapture;
using testing::RouteScript;
using testing::run_command;
using testing::TestApp;

const char* kDaily = "/rest/v1/rpc/device_upsert_daily_state";

TEST(SyncEngine, AHungBackendEndsThePassWithinTheTimeLimitAndFreesTheFlag) {
  BackendFixture env;  // 1.5 s total per request
  TestApp t(system_clock());
  env.attach(t.app);
  t.pair_with(env.backend, "tok", "p1");
  ASSERT_TRUE(upsert_profile(t.db(), "p1", "Ada", std::nullopt));
  env.backend.script(kDaily, {.hang = true});
  env.backend.script("/rest/v1/rpc/device_heartbeat", {.hang = true});
  SyncSignal signal;
  SyncScheduler s(sync_context(t.app), make_sync_steps(sync_step_deps(t.app)), signal);
  auto start = std::chrono::steady_clock::now();
  auto tick = s.tick();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(tick.bits, 0x1ffu);
  EXPECT_LT(took, 5s);  // the push and the heartbeat that replaces it, each cut at its limit
  EXPECT_FALSE(t.app.state->sync_in_progress->load());
  EXPECT_EQ(env.backend.requests_to("/rest/v1/rpc/device_heartbeat").size(), 1u);
}

TEST(SyncEngine, StoppingTheSchedulerAbandonsARequestInFlight) {
  BackendFixture env(testing::BackendFixture::short_limits());
  TestApp t(system_clock());
  env.attach(t.app);
  t.pair_with(env.backend, "tok", "p1");
  ASSERT_TRUE(upsert_profile(t.db(), "p1", "Ada", std::nullopt));
  env.backend.script(kDaily, {.hang = true});
  SyncSignal signal;
  SyncScheduler s(sync_context(t.app), make_sync_steps(sync_step_deps(t.app)), signal);
  s.start();
  ASSERT_TRUE(env.backend.wait_for_requests(kDaily, 1, 3s));
  auto start = std::chrono::steady_clock::now();
  s.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_FALSE(t.app.state->sync_in_progress->load());
}

TEST(SyncEngine, ARingReachesAPassWellUnderASecond) {
  BackendFixture env;
  TestApp t(system_clock(), /*inline_runtime=*/false);
  env.attach(t.app);
  t.pair_with(env.backend, "tok", "p1");
  ASSERT_TRUE(upsert_profile(t.db(), "p1", "Ada", std::nullopt));
  SyncSignal signal;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<uint32_t, std::chrono::steady_clock::time_point>> passes;
  SyncScheduler scheduler(sync_context(t.app), make_sync_steps(sync_step_deps(t.app)), signal);
  scheduler.set_pass_observer([&](uint32_t bits) {
    std::lock_guard lock(mu);
    passes.emplace_back(bits, std::chrono::steady_clock::now());
    cv.notify_all();
  });
  RealtimeDoorbell doorbell(sync_context(t.app), signal);
  scheduler.start();
  doorbell.start();
  ASSERT_TRUE(env.backend.wait_ws_joined(1, 5s));
  {
    // The join itself raises 0x01f; wait until that pass has run.
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] {
      return std::any_of(passes.begin(), passes.end(), [](auto& p) { return p.first == JOB_PARENT_CHANGES; });
    }));
  }
  auto rang = std::chrono::steady_clock::now();
  env.backend.ring("budget");
  std::unique_lock lock(mu);
  ASSERT_TRUE(cv.wait_for(lock, 2s, [&] {
    return std::any_of(passes.begin(), passes.end(),
                       [&](auto& p) { return p.second > rang && (p.first & JOB_BUDGET); });
  }));
  auto reached =
      std::find_if(passes.begin(), passes.end(), [&](auto& p) { return p.second > rang && (p.first & JOB_BUDGET); });
  EXPECT_LT(reached->second - rang, 500ms);
  lock.unlock();
  doorbell.stop();
  scheduler.stop();
}

// A flood of rings is merged: at most one pass a second follows it, the rings are not logged one by
// one, and a ring after the flood still brings the parent's change.
TEST(SyncEngine, ARingFloodStartsAtMostAboutOnePassASecond) {
  BackendFixture env;
  TestApp t(system_clock(), /*inline_runtime=*/false);
  env.attach(t.app);
  t.pair_with(env.backend, "tok", "p1");
  ASSERT_TRUE(upsert_profile(t.db(), "p1", "Ada", std::nullopt));
  env.backend.add_profile("family-1", "p1", "Ada");
  SyncSignal signal;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<uint32_t> passes;  // guarded by mu
  SyncScheduler scheduler(sync_context(t.app), make_sync_steps(sync_step_deps(t.app)), signal);
  scheduler.set_pass_observer([&](uint32_t bits) {
    std::lock_guard lock(mu);
    passes.push_back(bits);
    cv.notify_all();
  });
  RealtimeDoorbell doorbell(sync_context(t.app), signal);
  scheduler.start();
  doorbell.start();
  ASSERT_TRUE(env.backend.wait_ws_joined(1, 5s));
  {
    std::unique_lock lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, 5s, [&] { return std::count(passes.begin(), passes.end(), JOB_PARENT_CHANGES) > 0; }))
        << "the join's pass";
  }
  const char* config = "/rest/v1/rpc/device_get_config";
  LogCapture logs;
  const size_t before = env.backend.requests_to(config).size();
  const auto started = std::chrono::steady_clock::now();
  env.backend.ring_flood("settings", 850, 1176us);  // 850 a second for a second
  ASSERT_TRUE(env.backend.wait_ring_flood(10s));
  const auto flooded = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const size_t pulls = env.backend.requests_to(config).size() - before;
  EXPECT_LE(static_cast<double>(pulls), flooded + 2) << pulls << " configuration pulls in " << flooded << " s";
  EXPECT_LE(logs.count_starting("[Doorbell]"), 3u) << "rings are counted, not logged one by one";

  env.backend.set_child_settings("p1", {{"daily_limit_minutes", 45}});
  env.backend.ring("settings");
  EXPECT_TRUE(
      guitest::eventually([&] { return load_profile_settings(t.db(), "p1")->daily_limit_minutes == 45; }, 5s, 10ms))
      << "a ring after the flood is heard";
  doorbell.stop();
  scheduler.stop();
}

// Configuration replies that do not clearly drop the logged-in child: one of its rows cannot be
// read, the family has a second child of the same name, or the child was renamed and another child
// took its old name. The child stays, logged in, with its day; the day pushed is its own.
TEST(SyncProfileMirror, AReplyThatDoesNotDropTheChildKeepsItsLoginAndItsDay) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeBackend&)> cloud;
    std::vector<std::string> names;
    const char* logged;  // a line names what was left out
  };
  const Case cases[] = {
      {"a row that cannot be read",
       [](auto& b) {
         b.set_config({{"profiles", Json::parse(R"([{"id":"child-1","name":null,"role":"child"},7])")}});
       },
       {"Ada"},
       "cannot be read"},
      {"a second child of the same name",
       [](auto& b) { b.add_profile("family-1", "child-9", "Ada"); },
       {"Ada"},
       "child-9"},
      {"renamed while another child takes its name",
       [](auto& b) {
         b.add_profile("family-1", "child-1", "Ada L.");
         b.add_profile("family-1", "child-2", "Ada");
       },
       {"Ada", "Ada L."},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackendFixture env;
    auto clock = std::make_shared<FakeClock>(*timefmt::parse_rfc3339("2026-03-14T12:00:00Z"));
    TestApp t(clock);
    env.attach(t.app);
    t.pair_with(env.backend, "tok", "child-1");
    auto first = list_profiles(t.db());  // the profile a new store starts with
    ASSERT_TRUE(first);
    for (const auto& p : *first) ASSERT_TRUE(delete_profile_data(t.db(), p.id));
    ASSERT_TRUE(upsert_profile(t.db(), "child-1", "Ada", std::nullopt));
    env.backend.add_profile("family-1", "child-1", "Ada");
    env.backend.set_child_settings("child-1", {{"daily_limit_minutes", 120}});
    auto log = insert_usage_log(t.db(), "child-1", "2026-03-14", "2026-03-14T09:00:00+00:00");
    ASSERT_TRUE(log);
    ASSERT_TRUE(end_usage_log(t.db(), *log, "2026-03-14T10:40:00+00:00", 100.0));
    t.app.state->active_profile_id->set(std::string("child-1"));
    c.cloud(env.backend);

    LogCapture logs;
    SyncSignal& signal = t.app.process->sync_signal;
    SyncScheduler scheduler(sync_context(t.app), compose_sync_steps(t.app), signal);
    for (int pull = 0; pull < 2; ++pull) {
      SCOPED_TRACE(pull);
      if (pull) signal.raise(JOB_CONFIG | JOB_BUDGET);
      ASSERT_NE(scheduler.tick().bits, 0u);
      auto profiles = list_profiles(t.db());
      ASSERT_TRUE(profiles);
      std::vector<std::string> names;
      for (const auto& p : *profiles) names.push_back(p.name);
      EXPECT_EQ(names, c.names);
      EXPECT_EQ(t.app.state->active_profile_id->get(), "child-1") << "the child is still logged in";
      EXPECT_TRUE(load_profile_settings(t.db(), "child-1"));
      EXPECT_EQ(used_minutes_for_day(t.db(), *clock, "child-1", "2026-03-14").value_or(-1), 100.0);
      const Json pushed = env.backend.daily_state("child-1", "2026-03-14");
      EXPECT_EQ(pushed["p_used_minutes"], 100.0) << pushed.dump();
      EXPECT_EQ(pushed["p_remaining_minutes"], 20.0) << pushed.dump();
    }
    EXPECT_EQ(logs.count_containing("deleted local profile"), 0u);
    if (c.logged) {
      EXPECT_GT(logs.count_containing(c.logged), 0u);
    }
    EXPECT_TRUE(t.events("cloud-changed").empty() ||
                t.events("cloud-changed").back().payload["activeProfileId"].is_null())
        << "no other profile is adopted";
  }
}

TEST(SyncCommands, SyncWithCloudUnpairsOnlyWhenTheBackendNoLongerKnowsTheDevice) {
  struct Case {
    const char* name;
    RouteScript daily;
    bool unpaired;
    std::string error;
  };
  const Case cases[] = {
      {"device not found",
       {200, R"({"success":false,"error":"Device not found"})"},
       true,
       "Supabase error: API error: Device not found"},
      {"a 401",
       {401, R"({"message":"JWT expired"})"},
       false,
       R"(Supabase error: API error: {"message":"JWT expired"})"},
  };
  for (const auto& c : cases) {
    BackendFixture env;
    TestApp t;
    env.attach(t.app);
    t.pair_with(env.backend, "tok", "p1");
    ASSERT_TRUE(upsert_profile(t.db(), "p1", "Ada", std::nullopt));
    env.backend.script(kDaily, c.daily);
    auto r = run_command(t.app, "sync_with_cloud");
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ((*r)["success"], false) << c.name;
    EXPECT_EQ((*r)["error"], c.error) << c.name;
    EXPECT_EQ(load_device_config(t.db())->is_registered, !c.unpaired) << c.name;
    EXPECT_EQ(t.events("device-unpaired").size(), c.unpaired ? 1u : 0u) << c.name;
    EXPECT_FALSE(t.app.state->sync_in_progress->load()) << c.name;
  }
}

// The profile's settings cannot be read: the full sync goes on, without pushing a day computed from
// a guessed limit.
TEST(SyncCommands, SyncWithCloudGoesOnWhenTheProfileSettingsCannotBeRead) {
  BackendFixture env;
  TestApp t;
  t.pair_with(env.backend, "tok", "p1");
  ASSERT_TRUE(upsert_profile(t.db(), "p1", "Ada", std::nullopt));
  env.backend.add_profile("family-1", "p1", "Ada");  // the configuration pull keeps it
  ASSERT_TRUE(t.db().lock()->execute("UPDATE profile_settings SET daily_limit_minutes = NULL WHERE profile_id = 'p1'"));
  auto r = run_command(t.app, "sync_with_cloud");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["success"], true) << r->dump();
  EXPECT_TRUE(env.backend.requests_to(kDaily).empty());
  EXPECT_EQ(env.backend.requests_to("/rest/v1/rpc/device_heartbeat").size(), 1u);
  EXPECT_TRUE(load_device_config(t.db())->is_registered);
}

TEST(SyncCommands, PeriodicSyncGuardsAndItsResult) {
  BackendFixture env;
  TestApp t;
  env.attach(t.app);
  auto unpaired = run_command(t.app, "periodic_sync");
  ASSERT_FALSE(unpaired);
  EXPECT_EQ(unpaired.error().message, "Device not registered");
  EXPECT_FALSE(t.app.state->sync_in_progress->load());

  t.pair_with(env.backend, "tok", std::nullopt);
  t.app.state->sync_in_progress->store(true);
  auto busy = run_command(t.app, "periodic_sync");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message, "Sync already in progress");
  EXPECT_TRUE(t.app.state->sync_in_progress->load());  // the holder keeps it
  t.app.state->sync_in_progress->store(false);

  // No profile anywhere: no daily state, but the heartbeat still goes.
  auto r = run_command(t.app, "periodic_sync");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Json::parse(R"({"success":true,"settingsUpdated":true,"scheduleEntries":0,"timeAdded":0,
                               "error":null,"activeProfileId":null})"));
  EXPECT_TRUE(env.backend.requests_to(kDaily).empty());
  EXPECT_EQ(env.backend.requests_to("/rest/v1/rpc/device_heartbeat").size(), 1u);
  EXPECT_TRUE(load_device_config(t.db())->last_sync_at.has_value());
}

TEST(SyncCommands, RequestSyncAndRealtimeStatus) {
  TestApp t;
  (void)t.app.process->sync_signal.take();
  ASSERT_TRUE(run_command(t.app, "request_sync", Json::object()));
  EXPECT_EQ(t.app.process->sync_signal.take(), 0x1ffu);
  ASSERT_TRUE(run_command(t.app, "request_sync", Json{{"all", false}}));
  EXPECT_EQ(t.app.process->sync_signal.take(), 0x01fu);
  auto status = run_command(t.app, "get_realtime_status");
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, Json::parse(R"({"connected":false})"));
}

TEST(PairingCommands, RefuseAPlainHttpBackendAndNeedTheParentToUnpair) {
  BackendFixture env;
  TestApp t;
  env.attach(t.app);
  auto r = run_command(
      t.app, "pair_device",
      Json{{"request", {{"code", "ABC"}, {"supabaseUrl", "http://backend.example"}, {"supabaseAnonKey", "k"}}}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["success"], false);
  EXPECT_TRUE((*r)["error"].get<std::string>().starts_with("Invalid backend URL: ")) << r->dump();
  EXPECT_TRUE(load_device_config(t.db())->supabase_url.empty());

  env.backend.add_pairing_code("ABC", {"family-1", "child-1", "Ada"});
  auto ok = run_command(
      t.app, "pair_device",
      Json{{"request",
            {{"code", "ABC"}, {"supabaseUrl", env.backend.url()}, {"supabaseAnonKey", env.backend.anon_key()}}}});
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)["success"], true) << ok->dump();

  ASSERT_TRUE(t.app.state->db->lock()->execute("UPDATE settings SET pin_hash = 'x' WHERE id = 1"));
  auto refused = run_command(t.app, "unpair_device");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "parent_auth_required");
  EXPECT_TRUE(load_device_config(t.db())->is_registered);
}

}  // namespace
}  // namespace holvanta
