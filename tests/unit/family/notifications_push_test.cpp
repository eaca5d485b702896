#include <gtest/gtest.h>

#include <mutex>

#include "commands/contexts.hpp"
#include "fake_backend/backend_fixture.hpp"
#include "family/instant_push.hpp"
#include "family/notifications.hpp"
#include "store/daily_state.hpp"
#include "store/profiles.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "util/json.hpp"
#include "util/log.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;
using testing::AppBuilder;
using testing::BackendFixture;
using testing::TestApp;

TEST(NotifyParent, SendsNothingWhileUnpaired) {
  BackendFixture env;
  TestApp t{AppBuilder().transport(env.factory)};
  testing::LogCapture printed;
  notify_parent(family_context(t.app), "time_paused", Json::object());
  EXPECT_TRUE(env.backend.requests().empty());
  EXPECT_EQ(printed.count_starting("[Notification]"), 0u);
}

TEST(NotifyParent, AddsTheActiveChildAndItsName) {
  BackendFixture env;
  TestApp t{AppBuilder().transport(env.factory)};
  t.pair_with(env.backend, "tok");
  ASSERT_TRUE(upsert_profile(t.db(), "p-ada", "Ada", std::nullopt));
  t.app.state->active_profile_id->set("p-ada");
  testing::LogCapture printed;
  notify_parent(family_context(t.app), "time_paused", Json::object());
  // The profile was deleted: the id still goes, the name does not.
  t.app.state->active_profile_id->set("p-gone");
  notify_parent(family_context(t.app), "screen_locked", Json::object());
  // A log-out: no active profile, the sender's name wins.
  t.app.state->active_profile_id->set(std::nullopt);
  notify_parent(family_context(t.app), "session_logout", Json{{"child_name", "Ada"}});

  auto notes = env.backend.notifications();
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].type, "time_paused");
  EXPECT_EQ(nlohmann::json(notes[0].params), nlohmann::json::parse(R"({"child_id":"p-ada","child_name":"Ada"})"));
  EXPECT_EQ(notes[0].click_url, "/app");
  EXPECT_EQ(notes[1].params, Json::parse(R"({"child_id":"p-gone"})"));
  EXPECT_EQ(notes[2].params, Json::parse(R"({"child_name":"Ada"})"));
  EXPECT_TRUE(printed.has("[Notification] Enqueued: time_paused"));
}

TEST(NotifyParent, AFailedSendIsPrintedAndNotRetried) {
  BackendFixture env;
  TestApp t{AppBuilder().transport(env.factory)};
  t.pair_with(env.backend, "tok");
  env.backend.script("/rest/v1/rpc/device_enqueue_notification", {401, "denied"});
  testing::LogCapture printed;
  notify_parent(family_context(t.app), "time_resumed", Json::object());
  EXPECT_TRUE(printed.has("[Notification] Failed to enqueue 'time_resumed': API error: denied"));
  EXPECT_EQ(env.backend.requests_to("/rest/v1/rpc/device_enqueue_notification").size(), 1u);
}

TEST(InstantPush, GuardsAndTheNoProfileCase) {
  BackendFixture env;
  TestApp t{AppBuilder().transport(env.factory)};
  auto r = push_daily_state_now(family_context(t.app));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Device not registered");
  testing::LogCapture printed;
  instant_daily_state_push(family_context(t.app));
  // Each change of the budget pushes: on a device without a family, at the level nothing prints.
  EXPECT_EQ(printed.messages(log::Level::Debug),
            std::vector<std::string>{"[InstantSync] Daily state push failed: Device not registered"});
  EXPECT_TRUE(printed.messages([](const auto& l) { return l.level != log::Level::Debug; }).empty());

  t.pair_with(env.backend, "tok");
  EXPECT_TRUE(push_daily_state_now(family_context(t.app)));  // no active and no stored profile: nothing to send
  EXPECT_TRUE(env.backend.requests().empty());
}

TEST(InstantPush, PushesTheStoredDayAndReportsAChangedSharedBudget) {
  BackendFixture env;
  TestApp t{AppBuilder().transport(env.factory)};
  t.pair_with(env.backend, "tok");
  ASSERT_TRUE(upsert_profile(t.db(), "p1", "Ada", std::nullopt));
  t.app.state->active_profile_id->set("p1");
  env.backend.set_shared_budget(
      "p1", Json::parse(R"([{"used_minutes":10,"extra_minutes":0,"manual_minutes":0,"manual_limit_minutes":null}])"),
      0);
  ASSERT_TRUE(push_daily_state_now(family_context(t.app)));
  ASSERT_EQ(t.events("cloud-changed").size(), 1u);
  EXPECT_EQ(t.events("cloud-changed")[0].payload.dump(), R"({"domains":["daily_state"],"activeProfileId":null})");
  ASSERT_TRUE(push_daily_state_now(family_context(t.app)));
  EXPECT_EQ(t.events("cloud-changed").size(), 1u);  // the same share again changes nothing
  EXPECT_EQ(env.backend.requests_to("/rest/v1/rpc/device_upsert_daily_state").size(), 2u);
}

TEST(InstantPush, AHungBackendTimesOutWithinTheLimit) {
  BackendFixture env;
  TestApp t{AppBuilder().transport(env.factory)};
  t.pair_with(env.backend, "tok", "p1");
  ASSERT_TRUE(upsert_profile(t.db(), "p1", "Ada", std::nullopt));
  env.backend.script("/rest/v1/rpc/device_upsert_daily_state", {.hang = true});
  auto start = std::chrono::steady_clock::now();
  auto r = push_daily_state_now(family_context(t.app), 300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1200ms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Timed out while pushing daily state");
}

TEST(InstantPush, PushesRequestedMeanwhileFoldIntoOneThatSendsTheNewestDay) {
  BackendFixture env;
  TestApp t{AppBuilder().transport(env.factory).runtime(AppBuilder::RuntimeKind::Threads)};
  t.pair_with(env.backend, "tok", "p1");
  ASSERT_TRUE(upsert_profile(t.db(), "p1", "Ada", std::nullopt));
  // The first push is slow; the day changes twice while it is in flight.
  env.backend.script("/rest/v1/rpc/device_upsert_daily_state",
                     {200, R"({"success":true,"others":[],"adjust":0})", {}, 300ms, false, false, 1});
  auto day = today_daily_state(t.db(), *t.app.clock, "p1");
  ASSERT_TRUE(day);
  spawn_instant_daily_state_push(family_context(t.app));
  ASSERT_TRUE(env.backend.wait_for_requests("/rest/v1/rpc/device_upsert_daily_state", 1, 2s));
  for (double used : {5.0, 9.0}) {
    day->used_minutes = used;
    ASSERT_TRUE(save_daily_state(t.db(), "p1", *day));
    spawn_instant_daily_state_push(family_context(t.app));
  }
  t.app.runtime->drain();
  auto pushes = env.backend.requests_to("/rest/v1/rpc/device_upsert_daily_state");
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_EQ(pushes.back().json["p_used_minutes"], 9.0);
}

}  // namespace
}  // namespace holvanta
