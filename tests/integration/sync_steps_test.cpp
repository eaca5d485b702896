// The product's one sync step set (as start-up composes it) against the fake backend: what a
// parent changes arrives with one ring, what the device records reaches the backend even across a
// failed upload, and the scheduler and both sync commands run that same set, each in its own order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <type_traits>

#include "app/command_table.hpp"
#include "app/dock.hpp"
#include "app/sync_steps.hpp"
#include "commands/contexts.hpp"
#include "core/command_args.hpp"
#include "core/process_state.hpp"
#include "fake_backend/backend_fixture.hpp"
#include "integration/run_command.hpp"
#include "platform/fake/fake_platform.hpp"
#include "store/child_requests.hpp"
#include "store/daily_state.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "store/usage_logs.hpp"
#include "support/test_app.hpp"
#include "sync/doorbell.hpp"
#include "sync/scheduler.hpp"
#include "sync/sync_service.hpp"
#include "sync/sync_steps.hpp"
#include "util/json.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;
using testing::AppBuilder;
using testing::BackendFixture;
using testing::run_command;
using testing::TestApp;

// A paired device with its child, a platform and the product's composed step set.
struct Device {
  Device() {
    t.pair_with(env.backend, "tok", "child-1");
    if (!upsert_profile(t.db(), "child-1", "Ada", std::nullopt)) throw std::runtime_error("profile");
    env.backend.add_profile("family-1", "child-1", "Ada");
    t.app.state->active_profile_id->set("child-1");
    t.app.process->sync_steps = std::make_shared<const SyncSteps>(compose_sync_steps(t.app));
  }
  size_t calls(const std::string& rpc) const { return env.backend.requests_to("/rest/v1/rpc/" + rpc).size(); }
  DailyState today() { return *today_daily_state(t.db(), *t.app.clock, "child-1"); }

  BackendFixture env;
  TestApp t{AppBuilder().clock(system_clock()).transport(env.factory)};
  std::shared_ptr<FakePlatform> platform = t.platform;
};

bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

int32_t limit_on(Database& db, const std::string& profile, int day) {
  auto schedule = load_weekly_schedule(db, profile);
  EXPECT_TRUE(schedule.has_value());
  if (!schedule) return -1;
  for (const auto& e : *schedule)
    if (e.day_of_week == day) return e.limit_minutes;
  return -1;
}

// One parent change per ring kind, each checked right after the pass that its ring started.
TEST(SyncRings, EachRingBringsTheParentsChangeWithinOnePass) {
  Device d;
  ASSERT_TRUE(d.t.db().lock()->execute("UPDATE settings SET pin_hash = 'x' WHERE id = 1"));
  apply_dock_policy(d.t.app);
  SyncSignal signal;
  SyncScheduler scheduler(sync_context(d.t.app), *d.t.app.process->sync_steps, signal);
  // Each ring here is checked alone, right after its pass: none is merged with the one before.
  DoorbellOptions options;
  options.timing.ring_merge = 0ms;
  RealtimeDoorbell doorbell(sync_context(d.t.app), signal, options);
  doorbell.start();
  ASSERT_TRUE(d.env.backend.wait_ws_joined(1, 5s));
  ASSERT_TRUE(poll_until([&] { return (signal.pending.load() & JOB_PARENT_CHANGES) == JOB_PARENT_CHANGES; }, 5s));
  ASSERT_EQ(scheduler.tick().bits, 0x1ffu);

  struct Case {
    const char* kind;
    uint32_t bit;
    std::function<void(testing::FakeBackend&)> parent;
    std::function<void()> check;
  };
  std::string approved;
  double extra_before = 0;
  const Case cases[] = {
      {"settings", JOB_CONFIG,
       [&](testing::FakeBackend& b) {
         b.set_child_settings("child-1",
                              {{"daily_limit_minutes", 45}, {"hidden_mode", true}, {"use_weekly_schedule", true}});
         b.set_weekly_schedule("child-1", Json::parse(R"([{"day_of_week":2,"limit_minutes":50}])"));
         b.add_profile("family-1", "child-2", "Bo");
       },
       [&] {
         EXPECT_EQ(load_profile_settings(d.t.db(), "child-1")->daily_limit_minutes, 45);
         EXPECT_EQ(limit_on(d.t.db(), "child-1", 2), 50);
         auto profiles = *list_profiles(d.t.db());
         EXPECT_TRUE(
             std::any_of(profiles.begin(), profiles.end(), [](const LocalProfile& p) { return p.id == "child-2"; }));
         // Hidden mode with a PIN and onboarding done takes the icon away.
         EXPECT_EQ(d.t.shell->activation_policies(),
                   (std::vector<ActivationPolicy>{ActivationPolicy::Regular, ActivationPolicy::Accessory}));
       }},
      {"requests", JOB_REQUESTS,
       [&](testing::FakeBackend& b) {
         extra_before = d.today().extra_minutes;
         approved = b.add_time_request({{"child_id", "child-1"}, {"requested_minutes", 20}, {"status", "approved"}});
       },
       [&] {
         EXPECT_EQ(d.today().extra_minutes, extra_before + 20);
         EXPECT_EQ(d.env.backend.applied_marks()[approved], 1);
       }},
      {"restrictions", JOB_RESTRICTIONS,
       [](testing::FakeBackend& b) {
         b.set_restrictions("child-1", Json::parse(R"([{"app_id":"mac:bundle:g","display_name":"G","mode":"block"}])"));
       },
       [&] { EXPECT_EQ(d.t.app.monitor->blocked_rules().count("mac:bundle:g"), 1u); }},
      {"budget", JOB_BUDGET, [](testing::FakeBackend&) {},
       [&] { EXPECT_FALSE(d.env.backend.daily_state("child-1", d.today().date).is_null()); }},
      {"commands", JOB_COMMANDS,
       [](testing::FakeBackend& b) {
         testing::RouteScript marks;
         marks.status = 204;
         b.script("/rest/v1/rpc/device_mark_command_executed", marks);
         testing::RouteScript pending;
         pending.body = R"([{"id":"cmd-1","command":"refresh_running_apps"}])";
         pending.times = 1;
         b.script("/rest/v1/rpc/device_get_pending_commands", pending);
       },
       [&] {
         EXPECT_EQ(d.t.events("remote-refresh-running").size(), 1u);
         auto marks = d.env.backend.requests_to("/rest/v1/rpc/device_mark_command_executed");
         ASSERT_EQ(marks.size(), 1u);
         EXPECT_EQ(marks[0].json["p_command_id"], "cmd-1");
       }},
      {"messages", JOB_MESSAGES, [](testing::FakeBackend&) {},
       [&] {
         auto changed = d.t.events("cloud-changed");
         ASSERT_FALSE(changed.empty());
         EXPECT_EQ(changed.back().payload["domains"], Json::array({"messages"}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    c.parent(d.env.backend);
    d.env.backend.clear_requests();
    d.env.backend.ring(c.kind);
    ASSERT_TRUE(poll_until([&] { return (signal.pending.load() & c.bit) != 0; }, 5s));
    auto tick = scheduler.tick();
    EXPECT_EQ(tick.bits & ~JOB_ACTIVE_APP, c.bit);
    c.check();
  }
  doorbell.stop();
}

// The device's records: a finished usage log, an activity segment, a site visit, the front and the
// running applications. Every upload fails once; nothing is lost, and the next pass sends it all.
TEST(SyncUploads, WhatTheDeviceRecordsReachesTheBackendAfterAFailedUpload) {
  Device d;
  {
    auto p = *load_profile_settings(d.t.db(), "child-1");
    p.track_sites = true;
    ASSERT_TRUE(save_profile_settings(d.t.db(), p));
  }
  const WallTime now = d.t.app.clock->wall();
  auto log_id = insert_usage_log(d.t.db(), "child-1", timefmt::local_date(now), timefmt::to_rfc3339_local(now - 10min));
  ASSERT_TRUE(log_id && end_usage_log(d.t.db(), *log_id, timefmt::to_rfc3339_local(now), 10));
  ActivityMonitor& m = *d.t.app.monitor;
  m.segments().push({"child-1", "mac:bundle:a", "A", 60, now - 2min, now - 1min});
  m.segments().push({"child-1", "mac:bundle:b", "B \xFF", 30, now - 1min, now - 30s});
  m.site_visits().push({"child-1", "example.org", "mac:bundle:browser", 20, now - 1min, now - 40s});
  offer_active_app_update(m, {"child-1", "mac:bundle:a", "A", now - 1min, false});
  d.platform->set([](FakePlatform::Answers& a) { a.running = {{"a", "A", "/apps/a", 10}}; });

  const char* failing[] = {"/rest/v1/usage_logs", "/rest/v1/rpc/device_insert_activity_events",
                           "/rest/v1/rpc/device_insert_site_visits", "/rest/v1/rpc/device_set_running_apps"};
  for (const char* path : failing) d.env.backend.script(path, {.status = 503, .body = "busy", .times = 1});
  SyncSignal signal;
  SyncScheduler scheduler(sync_context(d.t.app), *d.t.app.process->sync_steps, signal);
  (void)scheduler.tick();
  for (const char* table : {"usage_logs", "activity_events", "site_visits", "running_apps"})
    EXPECT_TRUE(d.env.backend.table(table).empty()) << table;
  EXPECT_EQ(m.segments().size(), 2u);
  EXPECT_EQ(m.site_visits().size(), 1u);

  signal.raise(JOB_ACTIVITY | JOB_ACTIVE_APP);
  (void)scheduler.tick();
  EXPECT_EQ(d.env.backend.table("usage_logs").size(), 1u);
  Json events = d.env.backend.table("activity_events");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["app_id"], "mac:bundle:a");
  EXPECT_EQ(events[1]["app_display_name"], "B \xEF\xBF\xBD");
  EXPECT_EQ(d.env.backend.table("site_visits").size(), 1u);
  EXPECT_EQ(d.env.backend.table("running_apps").size(), 1u);
  EXPECT_EQ(d.calls("device_upsert_active_app"), 1u);
  EXPECT_TRUE(unsynced_usage_logs(d.t.db(), "child-1", 25)->empty());
}

// Every body any step or sync command sends is compact with the keys of every object in ascending
// byte order (a peer stricter than PostgREST refuses others; so does the fake).
TEST(SyncBodies, EveryBodyTheDeviceSendsIsCompactWithItsKeysInOrder) {
  Device d;
  const WallTime now = d.t.app.clock->wall();
  auto log_id = insert_usage_log(d.t.db(), "child-1", timefmt::local_date(now), timefmt::to_rfc3339_local(now - 10min));
  ASSERT_TRUE(log_id && end_usage_log(d.t.db(), *log_id, timefmt::to_rfc3339_local(now), 10));
  ASSERT_TRUE(insert_child_request(d.t.db(), *d.t.app.clock, "child-1", std::string("please"), 10));
  ActivityMonitor& m = *d.t.app.monitor;
  m.segments().push({"child-1", "mac:bundle:a", "A", 60, now - 2min, now - 1min});
  offer_active_app_update(m, {"child-1", "mac:bundle:a", "A", now - 1min, false});
  d.platform->set([](FakePlatform::Answers& a) {
    a.running = {{"a", "A", "/apps/a", 10}};
    a.installed = {InstalledAppEntry{"com.example.game", "Game", std::string("Maker"), "/Applications/Game.app", ""}};
  });
  SyncSignal signal;
  SyncScheduler scheduler(sync_context(d.t.app), *d.t.app.process->sync_steps, signal);
  EXPECT_EQ(scheduler.tick().bits, JOB_ALL);
  ASSERT_TRUE(run_command(d.t.app, "sync_with_cloud"));
  // The fake has no feedback route: the body still reaches it and is checked.
  (void)run_command(
      d.t.app, "send_feedback",
      {{"category", "bug"}, {"message", "hi"}, {"email", "a@b.co"}, {"rating", 5}, {"appVersion", nullptr}});

  std::set<std::string> paths;
  for (const auto& r : d.env.backend.requests()) {
    if (r.body.empty()) continue;
    paths.insert(r.path);
    EXPECT_TRUE(testing::canonical_body(r)) << r.path << ": " << r.body;
  }
  for (const char* path : {"/rest/v1/rpc/device_upsert_daily_state", "/rest/v1/rpc/device_upsert_installed_apps",
                           "/rest/v1/rpc/device_set_running_apps", "/rest/v1/rpc/device_insert_activity_events",
                           "/rest/v1/rpc/device_upsert_active_app", "/rest/v1/usage_logs", "/rest/v1/time_requests",
                           "/rest/v1/rpc/device_send_feedback"})
    EXPECT_TRUE(paths.contains(path)) << path << " was sent";
}

// The daily push, the list the parent's pages ask for and the remote refresh read one enumeration.
TEST(SyncInstalledApps, TheDailyPushSendsWhatTheListCommandAnswers) {
  Device d;
  d.platform->set([](FakePlatform::Answers& a) {
    a.installed = {InstalledAppEntry{"com.example.b", "B", std::string("Maker"), "/Applications/B.app", ""},
                   InstalledAppEntry{"com.example.a", "A", std::nullopt, "", ""},
                   InstalledAppEntry{"com.example.b", "B again", std::nullopt, "/usr/share/b", ""}};
  });
  auto listed = run_command(d.t.app, "list_installed_apps");
  ASSERT_TRUE(listed) << listed.error().message;
  auto service = sync_service_from_config(d.t.db(), d.env.transport());
  ASSERT_TRUE(service.has_value());
  d.t.app.process->sync_steps->auto_push_installed_apps(*service);
  auto sent = d.env.backend.requests_to("/rest/v1/rpc/device_upsert_installed_apps");
  ASSERT_EQ(sent.size(), 1u);
  // The list with its absent values left out, as the wire rows leave them.
  Json expected = Json::array();
  for (const auto& app : *listed) {
    Json row = Json::object();
    for (const auto& [k, v] : app.items())
      if (!v.is_null()) row[k] = v;
    expected.push_back(row);
  }
  EXPECT_EQ(nlohmann::json(sent[0].json["p_apps"]), nlohmann::json(expected));
  EXPECT_EQ(expected.size(), 2u) << "one row per application id";
}

// An approval whose acknowledgement fails is applied by the first pass only, and acknowledged by the
// next.
TEST(SyncRequests, AnApprovalReachesTodaysBudgetOnceWhenItsAcknowledgementFails) {
  Device d;
  SyncSignal signal;
  SyncScheduler scheduler(sync_context(d.t.app), *d.t.app.process->sync_steps, signal);
  (void)scheduler.tick();
  const double before = d.today().extra_minutes;
  std::string id =
      d.env.backend.add_time_request({{"child_id", "child-1"}, {"requested_minutes", 15}, {"status", "approved"}});
  d.env.backend.script("/rest/v1/rpc/device_mark_request_applied", {.status = 503, .times = 1});
  for (int pass = 0; pass < 3; ++pass) {
    signal.raise(JOB_REQUESTS);
    (void)scheduler.tick();
    EXPECT_EQ(d.today().extra_minutes, before + 15) << pass;
  }
  EXPECT_EQ(d.env.backend.applied_marks()[id], 1);
}

// Every slot of the set replaced by one that records its name, so the order of each driver shows.
template <typename R, typename... A>
void recorded(std::function<R(A...)>& slot, std::string name, std::vector<std::string>& log,
              const std::string& failing) {
  slot = [name, &log, failing](A...) -> R {
    log.push_back(name);
    if constexpr (!std::is_void_v<R>) {
      if (name == failing) return std::unexpected(SyncError::db("refused"));
      return R{};
    }
  };
}

SyncSteps recording_steps(std::vector<std::string>& log, const std::string& failing = "") {
  SyncSteps s;
#define HV_RECORD(slot) recorded(s.slot, #slot, log, failing)
  HV_RECORD(pull_config);
  HV_RECORD(pull_settings);
  HV_RECORD(push_profiles);
  HV_RECORD(pull_weekly_schedule);
  HV_RECORD(retry_unsynced_time_requests);
  HV_RECORD(apply_approved_requests);
  HV_RECORD(refresh_pending_requests);
  HV_RECORD(run_remote_commands);
  HV_RECORD(pull_restrictions);
  HV_RECORD(sync_daily_state);
  HV_RECORD(send_heartbeat);
  HV_RECORD(cleanup_time_requests_daily);
  HV_RECORD(flush_activity_events);
  HV_RECORD(upload_site_visits);
  HV_RECORD(push_usage_logs);
  HV_RECORD(report_active_app);
  HV_RECORD(push_running_apps);
  HV_RECORD(report_os_account);
  HV_RECORD(auto_push_installed_apps);
#undef HV_RECORD
  return s;
}

TEST(SyncDrivers, TheSchedulerAndBothCommandsRunTheOneSetEachInItsOwnOrder) {
  using Steps = std::vector<std::string>;
  struct Case {
    const char* driver;
    std::string failing;
    Steps order;
    bool success;
  };
  const Case cases[] = {
      {"scheduler",
       "",
       {"pull_config", "retry_unsynced_time_requests", "apply_approved_requests", "refresh_pending_requests",
        "run_remote_commands", "pull_restrictions", "sync_daily_state", "cleanup_time_requests_daily",
        "flush_activity_events", "upload_site_visits", "push_usage_logs", "report_active_app", "push_running_apps",
        "report_os_account"},
       true},
      {"scheduler",
       "sync_daily_state",  // a failed push is replaced by a heartbeat
       {"pull_config", "retry_unsynced_time_requests", "apply_approved_requests", "refresh_pending_requests",
        "run_remote_commands", "pull_restrictions", "sync_daily_state", "send_heartbeat", "cleanup_time_requests_daily",
        "flush_activity_events", "upload_site_visits", "push_usage_logs", "report_active_app", "push_running_apps",
        "report_os_account"},
       true},
      {"periodic_sync",
       "pull_config",  // every failure swallowed
       {"pull_config", "retry_unsynced_time_requests", "apply_approved_requests", "refresh_pending_requests",
        "sync_daily_state", "push_usage_logs", "send_heartbeat", "report_os_account", "run_remote_commands",
        "pull_restrictions", "flush_activity_events", "report_active_app", "push_running_apps"},
       true},
      {"sync_with_cloud",
       "",
       {"pull_settings", "push_profiles", "pull_weekly_schedule", "retry_unsynced_time_requests",
        "apply_approved_requests", "refresh_pending_requests", "sync_daily_state", "push_usage_logs", "send_heartbeat",
        "auto_push_installed_apps", "cleanup_time_requests_daily", "run_remote_commands", "pull_restrictions",
        "flush_activity_events", "report_active_app"},
       true},
      {"sync_with_cloud",
       "pull_weekly_schedule",  // a stop skips everything after it
       {"pull_settings", "push_profiles", "pull_weekly_schedule"},
       false},
      {"sync_with_cloud",
       "push_profiles",  // only printed
       {"pull_settings", "push_profiles", "pull_weekly_schedule", "retry_unsynced_time_requests",
        "apply_approved_requests", "refresh_pending_requests", "sync_daily_state", "push_usage_logs", "send_heartbeat",
        "auto_push_installed_apps", "cleanup_time_requests_daily", "run_remote_commands", "pull_restrictions",
        "flush_activity_events", "report_active_app"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + " failing " + c.failing);
    Device d;
    Steps ran;
    d.t.app.process->sync_steps = std::make_shared<const SyncSteps>(recording_steps(ran, c.failing));
    if (std::string(c.driver) == "scheduler") {
      SyncSignal signal;
      SyncScheduler scheduler(sync_context(d.t.app), *d.t.app.process->sync_steps, signal);
      EXPECT_EQ(scheduler.tick().bits, 0x1ffu);
    } else {
      auto reply = run_command(d.t.app, c.driver);
      ASSERT_TRUE(reply) << reply.error().message;
      EXPECT_EQ((*reply)["success"], c.success) << reply->dump();
    }
    EXPECT_EQ(ran, c.order);
    EXPECT_EQ(load_device_config(d.t.db())->last_sync_at.has_value(), c.success);
  }
}

}  // namespace
}  // namespace holvanta
