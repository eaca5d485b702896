#include <gtest/gtest.h>

#include <cmath>

#include "config/version.hpp"
#include "fake_backend/backend_fixture.hpp"
#include "store/daily_state.hpp"
#include "store/profiles.hpp"
#include "support/test_app.hpp"
#include "sync/daily_state_push.hpp"
#include "sync/sync_service.hpp"
#include "util/json.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {

using testing::BackendFixture;
using testing::RouteScript;
using testing::TestApp;

const char* kPath = "/rest/v1/rpc/device_upsert_daily_state";

DailyState a_day() {
  DailyState d;
  d.date = "2026-03-01";
  d.remaining_minutes = 30.5;
  d.used_minutes = 89.5;
  d.is_active = true;
  d.off_timer_minutes = 4;
  return d;
}

TEST(DailyStateBody, CarriesEveryKeyAndLeavesOutAMissingManualLimit) {
  DailyState d = a_day();
  d.extra_minutes = NAN;
  Json body = daily_state_push_body(d, "child-1", false);
  Json expected = Json::parse(R"({"p_date":"2026-03-01","p_remaining_minutes":30.5,"p_extra_minutes":null,
      "p_used_minutes":89.5,"p_manual_minutes":0.0,"p_is_active":true,"p_child_id":"child-1","p_is_counting":false,
      "p_app_version":null,"p_off_timer_minutes":4.0})");
  expected["p_app_version"] = std::string(config::kVersion);  // the running program's
  EXPECT_EQ(body, expected);
  d.manual_limit = 45;
  EXPECT_EQ(daily_state_push_body(d, std::nullopt, true)["p_manual_limit_minutes"], 45.0);
  EXPECT_TRUE(daily_state_push_body(d, std::nullopt, true)["p_child_id"].is_null());
}

TEST(DailyStateBody, ALockedSessionOrAnIdlePauseIsActiveButNotCounting) {
  DailyState d = a_day();
  SessionFlags flags;
  EXPECT_TRUE(timer_is_counting(d, flags));
  flags.os_session_locked = true;
  EXPECT_FALSE(timer_is_counting(d, flags));
  flags.os_session_locked = false;
  flags.idle_paused = true;
  EXPECT_FALSE(timer_is_counting(d, flags));
  flags.idle_paused = false;
  d.is_active = false;
  EXPECT_FALSE(timer_is_counting(d, flags));
}

TEST(DailyStatePush, OlderBackendsGetOneResendWithoutTheNewerKeys) {
  const std::string pgrst = R"({"code":"PGRST202","message":"Could not find the function"})";
  struct Case {
    const char* name;
    RouteScript first;
    size_t requests;
    std::string expected;  // the result's error text, or "ok"
  };
  const Case cases[] = {
      {"404 PGRST202 resends", {404, pgrst, {}, {}, false, false, 1}, 2, "ok"},
      {"400 naming p_is_counting resends",
       {400, "column p_is_counting does not exist", {}, {}, false, false, 1},
       2,
       "ok"},
      {"401 naming none fails at once", {401, "JWT expired"}, 1, "Supabase error: API error: JWT expired"},
      {"200 success false with a text",
       {200, R"({"success":false,"error":"Device not found"})"},
       1,
       "Supabase error: API error: Device not found"},
      {"200 success false without a text",
       {200, R"({"success":false})"},
       1,
       "Supabase error: API error: Unknown error"},
  };
  for (const auto& c : cases) {
    BackendFixture env;
    env.backend.add_device("tok");
    env.backend.script(kPath, c.first);
    auto client =
        with_device_token(new_supabase_client(env.backend.url(), env.backend.anon_key(), env.transport()), "tok");
    DailyState d = a_day();
    d.manual_limit = 60;
    auto r = push_daily_state(client, d, "child-1", SessionFlags{});
    EXPECT_EQ(r ? "ok" : r.error().display(), c.expected) << c.name;
    auto reqs = env.backend.requests_to(kPath);
    ASSERT_EQ(reqs.size(), c.requests) << c.name;
    EXPECT_TRUE(reqs[0].json.contains("p_manual_limit_minutes")) << c.name;
    if (reqs.size() == 2) {
      for (const char* k : {"p_off_timer_minutes", "p_manual_limit_minutes", "p_is_counting", "p_app_version"})
        EXPECT_FALSE(reqs[1].json.contains(k)) << c.name << " " << k;
      EXPECT_EQ(reqs[1].json["p_child_id"], "child-1") << c.name;
    }
  }
}

TEST(DailyStatePush, WithoutATokenNothingIsSent) {
  BackendFixture env;
  auto client = new_supabase_client(env.backend.url(), env.backend.anon_key(), env.transport());
  auto r = push_daily_state(client, a_day(), std::nullopt, SessionFlags{});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Supabase error: Not registered");
  EXPECT_TRUE(env.backend.requests().empty());
}

TEST(SyncDailyState, SavesTheRecomputedDayEvenWhenThePushFailsAndStoresTheSharedBudget) {
  BackendFixture env;
  TestApp t;
  env.attach(t.app);
  t.pair_with(env.backend, "tok");
  ASSERT_TRUE(upsert_profile(t.db(), "child-1", "Ada", std::nullopt));
  auto service = sync_service_from_config(t.db(), env.transport());
  ASSERT_TRUE(service);

  // The other devices used more than the whole budget: remaining never goes below 0.
  env.backend.set_shared_budget(
      "child-1",
      Json::parse(R"([{"used_minutes":500,"extra_minutes":0,"manual_minutes":0,"manual_limit_minutes":null}])"), 0);
  auto changed = sync_daily_state(*service, t.db(), *t.app.clock, "child-1", t.app.process->session_flags);
  ASSERT_TRUE(changed) << changed.error().display();
  EXPECT_TRUE(*changed);
  auto day = today_daily_state(t.db(), *t.app.clock, "child-1");
  ASSERT_TRUE(day);
  EXPECT_EQ(day->others_used, 500);
  auto pushed = env.backend.daily_state("child-1", day->date);
  EXPECT_EQ(pushed["p_remaining_minutes"], 120.0);  // pushed before the reply's share was known

  auto again = sync_daily_state(*service, t.db(), *t.app.clock, "child-1", t.app.process->session_flags);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);  // the same share again is no change
  EXPECT_EQ(env.backend.daily_state("child-1", day->date)["p_remaining_minutes"], 0.0);

  env.backend.script(kPath, {500, "down"});
  ASSERT_TRUE(save_daily_state(t.db(), "child-1", [&] {
    DailyState d = *day;
    d.remaining_minutes = 77;
    return d;
  }()));
  EXPECT_FALSE(sync_daily_state(*service, t.db(), *t.app.clock, "child-1", t.app.process->session_flags));
  EXPECT_EQ(today_daily_state(t.db(), *t.app.clock, "child-1")->remaining_minutes, 0.0);  // recomputed and saved
}

// A day whose figures the store cannot work out or keep is not pushed: neither a budget made from
// the daily limit when today's limit cannot be read, nor one the store refused to save.
TEST(SyncDailyState, ADayThatCannotBeRecomputedOrSavedIsNotPushed) {
  struct Case {
    const char* name;
    std::vector<const char*> arrange;
    const char* error;
  } cases[] = {
      {"today's limit cannot be read",
       {"UPDATE profile_settings SET use_weekly_schedule = 1 WHERE profile_id = 'child-1'",
        "INSERT INTO profile_weekly_schedule (profile_id, day_of_week, limit_minutes, enabled) VALUES "
        "('child-1', 0, 'none', 1), ('child-1', 1, 'none', 1), ('child-1', 2, 'none', 1), ('child-1', 3, 'none', 1), "
        "('child-1', 4, 'none', 1), ('child-1', 5, 'none', 1), ('child-1', 6, 'none', 1)"},
       "Database error: Invalid column type"},
      {"the store refuses the day",
       {"CREATE TRIGGER refuse BEFORE INSERT ON daily_state_new BEGIN SELECT RAISE(ABORT, 'disk full'); END"},
       "Database error: disk full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackendFixture env;
    TestApp t;
    env.attach(t.app);
    t.pair_with(env.backend, "tok");
    ASSERT_TRUE(upsert_profile(t.db(), "child-1", "Ada", std::nullopt));
    auto service = sync_service_from_config(t.db(), env.transport());
    ASSERT_TRUE(service);
    ASSERT_TRUE(today_daily_state(t.db(), *t.app.clock, "child-1"));  // today's row is there already
    for (const char* sql : c.arrange) ASSERT_TRUE(t.db().lock()->execute(sql)) << sql;

    auto pushed = sync_daily_state(*service, t.db(), *t.app.clock, "child-1", t.app.process->session_flags);
    EXPECT_FALSE(pushed);
    if (!pushed) {
      EXPECT_EQ(pushed.error().display().rfind(c.error, 0), 0u) << pushed.error().display();
    }
    EXPECT_TRUE(env.backend.requests_to(kPath).empty());
  }
}

}  // namespace
}  // namespace holvanta
