#include <gtest/gtest.h>

#include <thread>

#include "commands/contexts.hpp"
#include "fake_backend/backend_fixture.hpp"
#include "store/daily_state.hpp"
#include "store/profiles.hpp"
#include "store/usage_logs.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "sync/scheduler.hpp"
#include "sync/sync_steps.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;
using testing::AppBuilder;
using testing::BackendFixture;
using testing::TestApp;

MonoTime t0() { return MonoTime{} + 1h; }

TEST(SyncSignalTest, NotificationsLeaveOnePermitAndBitsMerge) {
  SyncSignal s;
  s.raise(JOB_BUDGET);
  s.raise(JOB_REQUESTS);
  EXPECT_TRUE(s.wait_for(0ns));   // the stored permit ends the wait at once
  EXPECT_FALSE(s.wait_for(1ms));  // several notifications left only one permit
  EXPECT_EQ(s.take(), 0x022u);
  EXPECT_EQ(s.take(), 0u);
  std::thread waker([&] { s.raise(JOB_CONFIG); });
  EXPECT_TRUE(s.wait_for(10s));
  waker.join();
}

TEST(JobBitsTest, FormatsFiveCharacters) {
  EXPECT_EQ(format_job_bits(0x003), "0x003");
  EXPECT_EQ(format_job_bits(0x01f), "0x01f");
  EXPECT_EQ(format_job_bits(0x1ff), "0x1ff");
}

TEST(PlanningTest, DueRowsAndNextWakeUpFollowTheIntervalTable) {
  struct Case {
    const char* name;
    PollColumn column;
    std::chrono::seconds since_all_ran;  // every row last ran this long ago
    uint32_t due;
    std::chrono::nanoseconds wait;  // until the earliest row that is not due yet
  };
  const Case cases[] = {
      {"just ran, not joined: the 3 s row is next", PollColumn::NotJoinedIdle, 0s, 0, 3s},
      {"after 3 s only the active-app row", PollColumn::NotJoinedIdle, 3s, 0x080, 57s},
      {"timer running: commands and restrictions every 10 s", PollColumn::NotJoinedTimerRunning, 10s, 0x08c, 50s},
      {"joined: no 10 s row, and row 1 waits 600 s", PollColumn::Joined, 60s, 0x0a0, 60s},
      {"not joined: row 1 after 60 s", PollColumn::NotJoinedIdle, 60s, 0x0bf, 60s},
      {"six hours: everything", PollColumn::Joined, 21600s, 0x1ff, 60s},
  };
  for (const auto& c : cases) {
    LastRuns last;
    last.fill(t0());
    MonoTime now = t0() + c.since_all_ran;
    DuePlan plan = plan_due(last, now, c.column);
    EXPECT_EQ(plan.bits, c.due) << c.name;
    EXPECT_EQ(idle_wait(plan, now), c.wait) << c.name;
  }
  LastRuns never{};
  EXPECT_EQ(plan_due(never, t0(), PollColumn::NotJoinedIdle).bits, 0x1ffu);
  EXPECT_EQ(idle_wait(DuePlan{}, t0()), 60s);
}

TEST(PlanningTest, ARowIsRenewedOnlyByAPassWithAllItsBits) {
  LastRuns last{};
  renew_rows(last, 0x00f | 0x080, t0());
  EXPECT_FALSE(last[0]);  // 0x01f needs all five bits
  EXPECT_TRUE(last[1]);   // 0x00c
  EXPECT_FALSE(last[2]);
  EXPECT_TRUE(last[4]);  // 0x080
}

struct SchedulerEnv {
  BackendFixture env;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  TestApp t{AppBuilder().clock(clock).transport(env.factory)};
  SyncSignal signal;

  // Only the daily-state push and its heartbeat, so that what the scheduler does around the steps
  // shows; the other steps have their own tests.
  SyncSteps budget_steps() const {
    SyncSteps all = make_sync_steps(sync_step_deps(t.app));
    SyncSteps s;
    s.sync_daily_state = all.sync_daily_state;
    s.send_heartbeat = all.send_heartbeat;
    return s;
  }
};

TEST(SchedulerTest, FirstTickRunsEveryJobAndAnUnpairedPassStillRenewsItsRows) {
  SchedulerEnv e;
  SyncScheduler s(sync_context(e.t.app), e.budget_steps(), e.signal);
  auto first = s.tick();
  EXPECT_EQ(first.bits, 0x1ffu);
  EXPECT_TRUE(e.env.backend.requests().empty());
  EXPECT_FALSE(e.t.app.state->sync_in_progress->load());
  auto second = s.tick();
  EXPECT_EQ(second.bits, 0u);
  EXPECT_EQ(second.wait, 3s);
  e.clock->advance(3s);
  EXPECT_EQ(s.tick().bits, 0x080u);
}

// A step that throws ends that step only: the pass goes on, and so does the scheduler.
TEST(SchedulerTest, AThrowingStepEndsOnlyThatStep) {
  SchedulerEnv e;
  e.t.pair_with(e.env.backend, "tok", "child-1");
  testing::LogCapture logs;
  int later_steps = 0;
  SyncSteps steps = e.budget_steps();
  steps.pull_restrictions = [](const SyncService&) { throw std::runtime_error("bad row"); };
  steps.pull_config = [](const SyncService&, const ProfileId&) -> SyncExpected<ConfigPullOutcome> {
    throw std::length_error("odd reply");
  };
  steps.report_active_app = [&](const SyncService&) { ++later_steps; };
  SyncScheduler s(sync_context(e.t.app), steps, e.signal);
  auto first = s.tick();
  EXPECT_EQ(first.bits, 0x1ffu);
  EXPECT_EQ(later_steps, 1);
  EXPECT_FALSE(e.t.app.state->sync_in_progress->load());
  EXPECT_EQ(logs.messages(log::Level::Error),
            (std::vector<std::string>{"[Scheduler] config pull failed: odd reply",
                                      "[Scheduler] restrictions pull failed: bad row"}));
  e.clock->advance(3s);
  EXPECT_EQ(s.tick().bits, 0x080u);
  EXPECT_EQ(later_steps, 2);
}

TEST(SchedulerTest, ABusyFlagPutsTheBitsBackAndRenewsNothing) {
  SchedulerEnv e;
  SyncScheduler s(sync_context(e.t.app), e.budget_steps(), e.signal);
  e.t.app.state->sync_in_progress->store(true);
  auto t = s.tick();
  EXPECT_TRUE(t.busy);
  EXPECT_EQ(t.wait, 2s);
  EXPECT_EQ(e.signal.pending.load(), 0x1ffu);
  for (const auto& last : s.last_runs()) EXPECT_FALSE(last);
  EXPECT_TRUE(e.t.app.state->sync_in_progress->load());  // the command's flag is left alone
}

TEST(SchedulerTest, BudgetPassPushesTheDayAndFallsBackToAHeartbeat) {
  SchedulerEnv e;
  e.t.pair_with(e.env.backend, "tok", "child-1");
  ASSERT_TRUE(upsert_profile(e.t.db(), "child-1", "Ada", std::nullopt));
  SyncScheduler s(sync_context(e.t.app), e.budget_steps(), e.signal);
  (void)s.tick();
  EXPECT_EQ(e.env.backend.requests_to("/rest/v1/rpc/device_upsert_daily_state").size(), 1u);
  EXPECT_TRUE(e.env.backend.requests_to("/rest/v1/rpc/device_heartbeat").empty());
  auto changed = e.t.events("cloud-changed");
  // 0x01f reports "requests" (with a profile) and "messages" every time; the first shared budget
  // stored counts as a change.
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].payload.dump(), R"({"domains":["requests","messages","daily_state"],"activeProfileId":null})");

  e.env.backend.script("/rest/v1/rpc/device_upsert_daily_state", {500, "down"});
  e.signal.raise(JOB_BUDGET);
  EXPECT_EQ(s.tick().bits, JOB_BUDGET);
  EXPECT_EQ(e.env.backend.requests_to("/rest/v1/rpc/device_heartbeat").size(), 1u);
}

// The configuration pull is its own step; a stand-in answer shows what the scheduler does with it.
TEST(SchedulerTest, DeviceNotFoundUnpairsAndEndsThePass) {
  SchedulerEnv e;
  e.t.pair_with(e.env.backend, "tok", "child-1");
  SyncSteps steps = e.budget_steps();
  steps.pull_config = [](const SyncService&, const ProfileId&) -> SyncExpected<ConfigPullOutcome> {
    ConfigPullOutcome o;
    o.device_not_found = true;
    return o;
  };
  SyncScheduler s(sync_context(e.t.app), steps, e.signal);
  EXPECT_EQ(s.tick().bits, 0x1ffu);
  auto config = load_device_config(e.t.db());
  ASSERT_TRUE(config);
  EXPECT_FALSE(config->is_registered);
  EXPECT_FALSE(config->last_sync_at);
  EXPECT_EQ(e.t.events("device-unpaired").size(), 1u);
  EXPECT_TRUE(e.t.events("cloud-changed").empty());
  EXPECT_TRUE(e.env.backend.requests_to("/rest/v1/rpc/device_upsert_daily_state").empty());
  EXPECT_TRUE(s.last_runs()[0]);  // the rows of the pass are still renewed
}

// A pass that began with the old token must not wipe a pairing made while it ran.
TEST(SchedulerTest, DeviceNotFoundKeepsAPairingMadeDuringThePass) {
  SchedulerEnv e;
  e.t.pair_with(e.env.backend, "tok", "child-1");
  SyncSteps steps = e.budget_steps();
  steps.pull_config = [&](const SyncService&, const ProfileId&) -> SyncExpected<ConfigPullOutcome> {
    EXPECT_TRUE(save_device_registration(e.t.db(), *e.t.app.clock, "dev-2", "tok-2", std::nullopt, "family-2"));
    ConfigPullOutcome o;
    o.device_not_found = true;
    return o;
  };
  SyncScheduler s(sync_context(e.t.app), steps, e.signal);
  (void)s.tick();
  auto config = load_device_config(e.t.db());
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->is_registered);
  EXPECT_EQ(config->device_token, "tok-2");
  EXPECT_TRUE(e.t.events("device-unpaired").empty());
}

TEST(SchedulerTest, AnAppliedConfigurationReportsItsDomainsOnlyWhenItChanged) {
  SchedulerEnv e;
  e.t.pair_with(e.env.backend, "tok", std::nullopt);
  SyncSteps steps = e.budget_steps();
  bool dock = false;
  steps.pull_config = [](const SyncService&, const ProfileId&) -> SyncExpected<ConfigPullOutcome> {
    ConfigPullOutcome o;
    o.applied = true;
    o.fingerprint = 42;
    o.new_active_profile_id = "cloud-child";
    return o;
  };
  steps.apply_dock_policy = [&] { dock = true; };
  SyncScheduler s(sync_context(e.t.app), steps, e.signal);
  (void)s.tick();
  e.signal.raise(JOB_CONFIG);
  (void)s.tick();
  auto changed = e.t.events("cloud-changed");
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].payload["domains"],
            Json::parse(R"(["settings","profiles","screen_lock","requests","messages","daily_state"])"));
  EXPECT_EQ(changed[0].payload["activeProfileId"], "cloud-child");
  EXPECT_EQ(changed[1].payload["domains"], Json::array());
  EXPECT_TRUE(dock);
  EXPECT_TRUE(load_device_config(e.t.db())->last_sync_at.has_value());
}

TEST(SchedulerTest, AnOpenUsageLogMakesCommandsAndRestrictionsDueEveryTenSeconds) {
  SchedulerEnv e;
  SyncScheduler s(sync_context(e.t.app), e.budget_steps(), e.signal);
  (void)s.tick();
  ASSERT_TRUE(upsert_profile(e.t.db(), "p", "Ada", std::nullopt));
  ASSERT_TRUE(insert_usage_log(e.t.db(), "p", timefmt::local_date(e.clock->wall()),
                               timefmt::to_rfc3339_local(e.clock->wall())));
  e.clock->advance(10s);
  EXPECT_EQ(s.tick().bits, 0x08cu);
  e.signal.connected = true;
  e.clock->advance(10s);
  EXPECT_EQ(s.tick().bits, 0x080u);
}

TEST(SchedulerTest, StopEndsTheLoopPromptly) {
  SchedulerEnv e;
  SyncScheduler s(sync_context(e.t.app), e.budget_steps(), e.signal);
  s.start();
  auto start = std::chrono::steady_clock::now();
  s.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
}  // namespace holvanta
