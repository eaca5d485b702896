#include <gtest/gtest.h>

#include "store/applied_requests.hpp"
#include "store/child_requests.hpp"
#include "store/daily_state.hpp"
#include "store/database_lock.hpp"
#include "store/settings.hpp"
#include "support/scoped_env.hpp"
#include "sync/time_request_sync.hpp"
#include "sync/time_requests_cloud.hpp"
#include "unit/sync/step_env.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;
using testing::AppBuilder;
using testing::LogCapture;
using testing::StepEnv;

const char* kMark = "/rest/v1/rpc/device_mark_request_applied";

struct RequestEnv : StepEnv {
  explicit RequestEnv(std::string_view zone = AppBuilder::kDefaultTimeZone) : StepEnv("child-1", zone) {
    auto day = today_daily_state(db(), *clock, "child-1");
    DailyState d = *day;
    d.remaining_minutes = 10;
    d.extra_minutes = 5;
    if (!save_daily_state(db(), "child-1", d)) throw std::runtime_error("day");
  }
  DailyState today() { return *today_daily_state(db(), *clock, "child-1"); }
  SyncExpected<int32_t> apply() { return apply_approved_requests(*service, db(), *clock, "child-1"); }
};

TEST(ApprovedRequests, AnApprovalAddsItsMinutesOrSetsTheRemainingTimeForAManualAdjustment) {
  struct Case {
    const char* name;
    Json request;
    int32_t result;
    double remaining, extra, manual;
    std::optional<double> manual_limit;
  };
  const Case cases[] = {
      {"an ordinary approval adds to remaining and extra", {{"requested_minutes", 30}}, 30, 40, 35, 0, std::nullopt},
      {"a manual adjustment sets the remaining time",
       {{"requested_minutes", 45}, {"reason", "manual_adjustment"}},
       45,
       45,
       0,
       25,
       120.0},
      {"a negative manual adjustment leaves nothing, yet counts",
       {{"requested_minutes", -10}, {"reason", "manual_adjustment"}},
       -10,
       0,
       0,
       -20,
       120.0},
      {"another child's approval is skipped",
       {{"requested_minutes", 30}, {"child_id", "child-2"}},
       0,
       10,
       5,
       0,
       std::nullopt},
      {"a fractional count is no count", {{"requested_minutes", 12.5}}, 0, 10, 5, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    RequestEnv e;
    DailyState d = e.today();
    d.used_minutes = 100;  // a limit of 120 with 100 used
    ASSERT_TRUE(save_daily_state(e.db(), "child-1", d));
    Json row = {{"child_id", "child-1"}, {"status", "approved"}};
    row.update(c.request);
    std::string id = e.env.backend.add_time_request(row);
    auto minutes = e.apply();
    ASSERT_TRUE(minutes) << c.name << ": " << minutes.error().display();
    EXPECT_EQ(*minutes, c.result) << c.name;
    DailyState after = e.today();
    EXPECT_EQ(after.remaining_minutes, c.remaining) << c.name;
    EXPECT_EQ(after.extra_minutes, c.extra) << c.name;
    EXPECT_EQ(after.manual_minutes, c.manual) << c.name;
    EXPECT_EQ(after.manual_limit, c.manual_limit) << c.name;
    EXPECT_EQ(*is_request_applied(e.db(), id), row["child_id"] == "child-1") << c.name;
  }
}

// A manual adjustment on a day whose scheduled limit cannot be read sets no allowance from the plain
// daily limit: the approval waits, unapplied, for a pass that can read it.
TEST(ApprovedRequests, AManualAdjustmentWaitsWhileTodaysLimitCannotBeRead) {
  RequestEnv e;
  auto exec = [&](const char* sql) { ASSERT_TRUE(e.db().lock()->execute(sql)) << sql; };
  exec("UPDATE profile_settings SET use_weekly_schedule = 1 WHERE profile_id = 'child-1'");
  exec(
      "INSERT INTO profile_weekly_schedule (profile_id, day_of_week, limit_minutes, enabled) VALUES "
      "('child-1', 0, 'none', 1), ('child-1', 1, 'none', 1), ('child-1', 2, 'none', 1), ('child-1', 3, 'none', 1), "
      "('child-1', 4, 'none', 1), ('child-1', 5, 'none', 1), ('child-1', 6, 'none', 1)");
  std::string id = e.env.backend.add_time_request(
      {{"child_id", "child-1"}, {"status", "approved"}, {"requested_minutes", 45}, {"reason", "manual_adjustment"}});
  const DailyState before = e.today();

  EXPECT_FALSE(e.apply());
  EXPECT_EQ(e.today(), before);
  EXPECT_FALSE(*is_request_applied(e.db(), id));
  EXPECT_TRUE(e.env.backend.applied_marks().empty());

  exec("UPDATE profile_weekly_schedule SET limit_minutes = 90 WHERE profile_id = 'child-1'");
  EXPECT_EQ(e.apply(), 45);
  EXPECT_EQ(e.today().remaining_minutes, 45);
  EXPECT_EQ(e.today().manual_limit, 90.0);
  EXPECT_TRUE(*is_request_applied(e.db(), id));
}

TEST(ApprovedRequests, AnApprovalReachesTheBudgetOnceWhenItsAcknowledgementFailsAndThePassRepeats) {
  RequestEnv e;
  LogCapture logs;
  auto local = insert_child_request(e.db(), *e.clock, "child-1", std::nullopt, 30);
  std::string id = e.env.backend.add_time_request({{"child_id", "child-1"}, {"requested_minutes", 30}});
  ASSERT_TRUE(set_request_cloud_id(e.db(), *local, id));
  e.env.backend.answer_time_request(id, "approved");
  e.env.backend.script(kMark, {.status = 503, .times = 1});

  EXPECT_EQ(e.apply(), 30);
  EXPECT_EQ(e.today().remaining_minutes, 40);
  EXPECT_EQ(logs.count_containing(fmt::format("[Sync] could not report request {} as applied, retrying later", id)),
            1u);
  EXPECT_EQ(load_child_request(e.db(), "child-1", *local).error().message, "request_not_pending");  // approved

  EXPECT_EQ(e.apply(), 0);  // the backend still lists it: reported again, not applied again
  EXPECT_EQ(e.today().remaining_minutes, 40);
  EXPECT_EQ(e.env.backend.applied_marks()[id], 1);
  EXPECT_EQ(e.calls("device_mark_request_applied"), 2u);
  EXPECT_EQ(e.apply(), 0);  // marked now: the backend no longer lists it
  EXPECT_EQ(e.calls("device_mark_request_applied"), 2u);
}

TEST(ApprovedRequests, ARepliedFailureOrAnUnusableReplyAppliesNothing) {
  for (const char* body : {R"({"success":false,"requests":[{"id":"x","child_id":"child-1","requested_minutes":5}]})",
                           R"({"success":true})", "[]"}) {
    RequestEnv e;
    e.env.backend.script("/rest/v1/rpc/device_get_approved_requests", {.status = 200, .body = body});
    EXPECT_EQ(e.apply(), 0) << body;
    EXPECT_EQ(e.today().remaining_minutes, 10) << body;
  }
  RequestEnv e;
  e.env.backend.script("/rest/v1/rpc/device_get_approved_requests", {.status = 500, .body = "down"});
  EXPECT_EQ(e.apply().error().display(), "Supabase error: API error: down");
}

TEST(UnsyncedRequests, AreSentOldestFirstAndARefusalCancelsThemLocally) {
  struct Case {
    const char* name;
    testing::RouteScript reply;
    bool sent;
    std::string status;
  };
  const Case cases[] = {
      {"created", {.pass = true}, true, "pending"},
      {"refused during the cool-down",
       {.status = 400, .body = R"({"message":"time_request_cooldown"})"},
       false,
       "cancelled"},
      {"another failure keeps it", {.status = 500, .body = "down"}, false, "pending"},
  };
  for (const auto& c : cases) {
    RequestEnv e;
    auto local = insert_child_request(e.db(), *e.clock, "child-1", "homework", 20);
    e.env.backend.script("/rest/v1/time_requests", c.reply);
    ASSERT_TRUE(retry_unsynced_time_requests(*e.service, e.db(), *e.clock, "child-1")) << c.name;
    auto pending = pending_requests(e.db(), "child-1");
    auto unsynced = unsynced_pending_requests(e.db(), "child-1");
    EXPECT_EQ(unsynced->empty(), c.sent || c.status == "cancelled") << c.name;
    if (c.sent) {
      Json rows = e.env.backend.table("time_requests");
      ASSERT_EQ(rows.size(), 1u) << c.name;
      EXPECT_EQ((*pending)[0].supabase_id, rows[0]["id"].get<std::string>()) << c.name;
      EXPECT_EQ(rows[0]["reason"], "homework") << c.name;
    }
    EXPECT_EQ(pending->empty(), c.status == "cancelled") << c.name;
    (void)local;
  }
}

// A first send whose answer was lost left the request live in the backend; the retry is refused
// as "already pending" and takes that request over instead of cancelling the child's request here.
TEST(UnsyncedRequests, ARetryRefusedAsPendingTakesOverThisDevicesOpenRequest) {
  struct Case {
    const char* name;
    bool this_device;  // whose request the backend holds open
    const char* status;
  };
  const Case cases[] = {{"this device's: linked", true, "pending"},
                        {"another device's: cancelled", false, "cancelled"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RequestEnv e;
    auto local = insert_child_request(e.db(), *e.clock, "child-1", "homework", 20);
    const std::string live =
        e.env.backend.add_time_request({{"device_id", c.this_device ? e.device_id : "other-device"},
                                        {"child_id", "child-1"},
                                        {"requested_minutes", 20}});
    ASSERT_TRUE(retry_unsynced_time_requests(*e.service, e.db(), *e.clock, "child-1"));
    auto all = e.db().lock()->query_one<std::string>(
        "SELECT status FROM child_requests WHERE id = ?1", [](const sql::Statement& st) { return st.text(0); }, *local);
    EXPECT_EQ(all, c.status);
    auto pending = pending_requests(e.db(), "child-1");
    if (c.this_device) {
      ASSERT_EQ(pending->size(), 1u);
      EXPECT_EQ((*pending)[0].supabase_id, live);
    }
    EXPECT_EQ(e.env.backend.table("time_requests").size(), 1u) << "no second request";
  }
}

TEST(UnsyncedRequests, ARequestInFlightIsLeftToItsSender) {
  RequestEnv e;
  RequestFlights flights;
  auto local = insert_child_request(e.db(), *e.clock, "child-1", std::nullopt, 20);
  {
    auto sending = flights.try_claim(*local);
    ASSERT_TRUE(sending);
    ASSERT_TRUE(retry_unsynced_time_requests(*e.service, e.db(), *e.clock, "child-1", &flights));
    EXPECT_TRUE(e.env.backend.requests_to("/rest/v1/time_requests").empty());
  }
  ASSERT_TRUE(retry_unsynced_time_requests(*e.service, e.db(), *e.clock, "child-1", &flights));
  EXPECT_EQ(e.env.backend.table("time_requests").size(), 1u);
}

// Ids travel as filter values, whatever characters they hold.
TEST(PendingRequests, FiltersCarryIdsAsValuesNeverAsSyntax) {
  RequestEnv e;
  const std::vector<std::string> ids = {"a,b", "c)d&status=eq.x", "e\"f"};
  for (const auto& id : ids)
    e.env.backend.add_time_request(
        {{"id", id}, {"device_id", e.device_id}, {"child_id", "child-1"}, {"requested_minutes", 5}});
  auto fetched = fetch_time_requests(e.service->client, ids);
  ASSERT_TRUE(fetched) << fetched.error().display();
  ASSERT_EQ(fetched->size(), 3u);
  for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ((*fetched)[i].id, ids[i]);

  auto patched = update_time_request_if_pending(e.service->client, ids[1], {{"status", "cancelled"}});
  ASSERT_TRUE(patched);
  EXPECT_TRUE(*patched);
  Json rows = e.env.backend.table("time_requests");
  EXPECT_EQ(rows[1]["status"], "cancelled");
  EXPECT_EQ(rows[0]["status"], "pending");
}

TEST(PendingRequests, CopyTheFinalAnswersAndAnUnreadableRowHidesNoOther) {
  RequestEnv e;
  LogCapture logs;
  std::vector<int64_t> locals;
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    locals.push_back(*insert_child_request(e.db(), *e.clock, "child-1", std::nullopt, 10 + i));
    ids.push_back(e.env.backend.add_time_request(
        {{"device_id", e.device_id}, {"child_id", "child-1"}, {"requested_minutes", 10 + i}}));
    ASSERT_TRUE(set_request_cloud_id(e.db(), locals.back(), ids.back()));
  }
  e.env.backend.answer_time_request(ids[0], "rejected");
  e.env.backend.answer_time_request(ids[2], "cancelled");
  e.env.backend.script("/rest/v1/time_requests",
                       {.status = 200,
                        .body = Json::array({{{"id", ids[0]}, {"status", "rejected"}},  // no created_at
                                             {{"id", ids[2]},
                                              {"device_id", "d"},
                                              {"child_id", "child-1"},
                                              {"requested_minutes", 12},
                                              {"status", "cancelled"},
                                              {"created_at", "2026-03-14T08:00:00+00:00"}}})
                                    .dump(),
                        .times = 1});
  ASSERT_TRUE(refresh_pending_requests(*e.service, e.db(), *e.clock, "child-1"));
  auto pending = pending_requests(e.db(), "child-1");
  ASSERT_EQ(pending->size(), 2u);  // the unreadable row waits, the readable answer arrived
  EXPECT_EQ(logs.count_containing("Skipping unreadable time request row"), 1u);
  ASSERT_TRUE(refresh_pending_requests(*e.service, e.db(), *e.clock, "child-1"));
  EXPECT_EQ(pending_requests(e.db(), "child-1")->size(), 1u);
  auto req = e.env.backend.requests_to("/rest/v1/time_requests").back();
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.query, fmt::format("id=in.({},{})", ids[1], ids[0]));
}

TEST(DailyRequestCleanup, RunsOncePerDayAfterTheBackendAgreedAndFallsBackToAnEmptyCall) {
  RequestEnv e{"Europe/Istanbul"};
  const char* rpc = "/rest/v1/rpc/cleanup_old_time_requests";
  e.env.backend.script(rpc, {.status = 404, .body = "PGRST202", .times = 1});
  e.env.backend.script(rpc, {.status = 500, .body = "down", .times = 1});
  cleanup_time_requests_daily(*e.service, e.db(), *e.clock);
  auto reqs = e.env.backend.requests_to(rpc);
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].json, Json({{"p_day_start", "2026-03-14T00:00:00+03:00"}}));
  EXPECT_EQ(reqs[1].json, Json::object());
  EXPECT_FALSE(*load_last_time_requests_cleanup_date(e.db()));

  cleanup_time_requests_daily(*e.service, e.db(), *e.clock);
  cleanup_time_requests_daily(*e.service, e.db(), *e.clock);
  EXPECT_EQ(e.env.backend.requests_to(rpc).size(), 3u);
  EXPECT_EQ(*load_last_time_requests_cleanup_date(e.db()), "2026-03-14");
  e.clock->advance(24h);
  cleanup_time_requests_daily(*e.service, e.db(), *e.clock);
  EXPECT_EQ(e.env.backend.requests_to(rpc).size(), 4u);
}

}  // namespace
}  // namespace holvanta
