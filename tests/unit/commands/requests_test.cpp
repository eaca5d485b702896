#include <gtest/gtest.h>

#include <thread>

#include "commands/requests.hpp"
#include "family_fixture.hpp"
#include "store/child_requests.hpp"
#include "store/daily_state.hpp"
#include "store/device_config.hpp"
#include "store/settings.hpp"
#include "support/at.hpp"
#include "support/scoped_env.hpp"
#include "sync/sync_service.hpp"
#include "sync/time_request_sync.hpp"
#include "util/ids.hpp"
#include "util/json.hpp"
#include "util/timefmt.hpp"

namespace holvanta::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kTable = "/rest/v1/time_requests";

class Requests : public FamilyTest {
 protected:
  void SetUp() override {
    FamilyTest::SetUp();
    log_in();
  }
  std::string create(int minutes, Json reason = nullptr) {
    return call("create_child_request", {{"requestedMinutes", minutes}, {"reason", std::move(reason)}});
  }
  ChildRequest row(int64_t id) {
    auto hold = db().lock();
    auto r = hold->query_one<ChildRequest>(
        std::string("SELECT ") + kChildRequestColumns + " FROM child_requests WHERE id = ?1", read_child_request_row,
        id);
    EXPECT_TRUE(r.has_value());
    return r.value_or(ChildRequest{});
  }
  Json state() { return value("get_time_request_state"); }
  DailyState today() { return *today_daily_state(db(), clock(), "p-ada"); }
};

TEST_F(Requests, CreateChecksMinutesThenTheOpenRequestThenTheCooldown) {
  EXPECT_EQ(create(0), "invalid_minutes");
  EXPECT_EQ(create(-5), "invalid_minutes");
  const std::string id = create(15, "homework");
  ASSERT_NE(id, "invalid_minutes");
  EXPECT_EQ(create(10), "request_already_pending");
  EXPECT_EQ(create(0), "invalid_minutes");

  // On an unpaired device the request is local only.
  const ChildRequest r = row(std::stoll(id));
  EXPECT_EQ(r.status, "pending");
  EXPECT_EQ(r.reason, "homework");
  EXPECT_EQ(r.requested_minutes, 15);
  EXPECT_FALSE(r.supabase_id.has_value());
  EXPECT_TRUE(backend().requests().empty());
}

TEST_F(Requests, CooldownEdgesAfterARejectionOrCancellationButNotAfterAnApproval) {
  struct Case {
    const char* answer;
    std::chrono::seconds after;
    bool refused;
  };
  const Case cases[] = {
      {"reject", 599s, true},  {"reject", 601s, false}, {"cancel", 599s, true},
      {"cancel", 601s, false}, {"approve", 1s, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(db().transaction([](sql::Connection& conn) { return conn.execute("DELETE FROM child_requests"); }));
    const int64_t id = std::stoll(create(10));
    if (std::string(c.answer) == "cancel") {
      EXPECT_EQ(call("cancel_child_request", {{"id", id}}), "null");
    } else {
      EXPECT_EQ(call("respond_to_request", {{"id", id}, {"approved", std::string(c.answer) == "approve"}}), "null");
    }
    clock().advance(c.after);
    const std::string next = create(5);
    if (c.refused) {
      EXPECT_EQ(next, "request_cooldown") << c.answer << " " << c.after.count();
    } else {
      EXPECT_NO_THROW((void)std::stoll(next)) << c.answer << " " << c.after.count() << ": " << next;
    }
  }
}

TEST_F(Requests, StateShowsTheCooldownEndInTheOffsetOfTheAnswer) {
  ScopedTz tz("UTC-3");
  Json s = state();
  EXPECT_TRUE(s["openRequest"].is_null());
  EXPECT_TRUE(s["lastClosed"].is_null());
  EXPECT_TRUE(s["cooldownUntil"].is_null());

  const int64_t id = std::stoll(create(10));
  EXPECT_EQ(state()["openRequest"]["id"], id);
  ASSERT_EQ(call("respond_to_request", {{"id", id}, {"approved", false}}), "null");
  const WallTime answered = clock().wall();
  clock().advance(100s);
  s = state();
  EXPECT_TRUE(s["openRequest"].is_null());
  EXPECT_EQ(s["lastClosed"]["status"], "rejected");
  const std::string until = s["cooldownUntil"];
  EXPECT_TRUE(until.ends_with("+03:00")) << until;
  EXPECT_EQ(timefmt::parse_rfc3339(until).value(), answered + 600s);
}

TEST_F(Requests, RoundTripThroughTheBackend) {
  pair();
  const int64_t id = std::stoll(create(20, "reading"));
  const ChildRequest stored = row(id);
  ASSERT_TRUE(stored.supabase_id.has_value());
  Json cloud = backend().table("time_requests");
  ASSERT_EQ(cloud.size(), 1u);
  EXPECT_EQ(cloud[0]["id"], *stored.supabase_id);
  EXPECT_EQ(cloud[0]["requested_minutes"], 20);
  EXPECT_EQ(cloud[0]["child_id"], "p-ada");

  // The child changes it while the backend row is pending.
  EXPECT_EQ(call("update_child_request", {{"id", id}, {"requestedMinutes", 30}, {"reason", nullptr}}), "null");
  EXPECT_EQ(row(id).requested_minutes, 30);
  EXPECT_FALSE(row(id).reason.has_value());
  EXPECT_EQ(at(at(backend().table("time_requests"), 0), "requested_minutes"), 30);

  // The parent answers on this device: the backend gets "applied", the day gets the minutes once.
  const DailyState before = today();
  EXPECT_EQ(call("respond_to_request", {{"id", id}, {"approved", true}}), "null");
  EXPECT_EQ(at(at(backend().table("time_requests"), 0), "status"), "applied");
  EXPECT_EQ(row(id).status, "approved");
  EXPECT_EQ(today().remaining_minutes, before.remaining_minutes + 30);
  EXPECT_EQ(today().extra_minutes, before.extra_minutes + 30);
  const Json s = state();
  EXPECT_EQ(s["lastClosed"]["id"], id);
  EXPECT_TRUE(s["cooldownUntil"].is_null());

  // A second answer is no longer among today's pending requests: it adds nothing.
  EXPECT_EQ(call("respond_to_request", {{"id", id}, {"approved", true}}), "null");
  EXPECT_EQ(today().remaining_minutes, before.remaining_minutes + 30);
  EXPECT_EQ(today().extra_minutes, before.extra_minutes + 30);
}

TEST_F(Requests, AnswersGivenInTheBackendMeanwhileWin) {
  pair();
  const int64_t id = std::stoll(create(20));
  backend().answer_time_request(*row(id).supabase_id, "rejected");
  EXPECT_EQ(call("cancel_child_request", {{"id", id}}), "request_already_answered");
  EXPECT_EQ(call("update_child_request", {{"id", id}, {"requestedMinutes", 5}, {"reason", nullptr}}),
            "request_already_answered");
  EXPECT_EQ(call("respond_to_request", {{"id", id}, {"approved", true}}), "request_already_answered");
  EXPECT_EQ(row(id).status, "pending");
  EXPECT_EQ(row(id).requested_minutes, 20);
}

// The parent approves on the device while the backend cannot be reached, then again in the
// backend: the minutes arrive once.
TEST_F(Requests, AnApprovalGivenOfflineIsNotAppliedAgainWhenTheBackendApprovesToo) {
  pair();
  const int64_t id = std::stoll(create(20));
  const std::string cloud_id = *row(id).supabase_id;
  const DailyState before = today();
  RouteScript offline;
  offline.drop = true;
  offline.times = 1;
  backend().script(kTable, offline);
  EXPECT_EQ(call("respond_to_request", {{"id", id}, {"approved", true}}), "null");
  EXPECT_EQ(today().remaining_minutes, before.remaining_minutes + 20);

  backend().answer_time_request(cloud_id, "approved");
  auto service = sync_service_from_config(db(), env.transport());
  ASSERT_TRUE(service.has_value());
  auto applied = apply_approved_requests(*service, db(), clock(), "p-ada");
  ASSERT_TRUE(applied) << applied.error().display();
  EXPECT_EQ(*applied, 0);
  EXPECT_EQ(today().remaining_minutes, before.remaining_minutes + 20);
  EXPECT_EQ(today().extra_minutes, before.extra_minutes + 20);
  EXPECT_EQ(backend().applied_marks()[cloud_id], 1) << "the backend hears that it was applied";
}

// A cancel made while the request's first send is in flight waits for its backend id, so the
// backend's request is cancelled too and never left pending there.
TEST_F(Requests, ACancelWaitsForTheSendInFlightAndReachesTheBackend) {
  const std::string device = pair();
  // The backend stores the request at once but answers slowly.
  const Json stored = {{"id", "r-1"},
                       {"device_id", device},
                       {"child_id", "p-ada"},
                       {"requested_minutes", 15},
                       {"reason", nullptr},
                       {"status", "pending"},
                       {"created_at", "2026-03-14T09:00:00+00:00"}};
  backend().add_time_request(stored);
  RouteScript slow;
  slow.status = 201;
  slow.body = Json::array({stored}).dump();
  slow.delay = 300ms;
  slow.times = 1;
  backend().script(kTable, slow);
  std::string created;
  std::thread create_thread([&] { created = create(15); });
  ASSERT_TRUE(backend().wait_for_requests(kTable, 1, 5s));
  const int64_t id = *db().lock()->query_one<int64_t>("SELECT MAX(id) FROM child_requests", sql::first_int64);
  EXPECT_EQ(call("cancel_child_request", {{"id", id}}), "null");
  create_thread.join();
  EXPECT_EQ(created, std::to_string(id));
  EXPECT_EQ(row(id).status, "cancelled");
  EXPECT_EQ(row(id).supabase_id, "r-1");
  EXPECT_EQ(at(at(backend().table("time_requests"), 0), "status"), "cancelled");
}

TEST_F(Requests, BackendRefusalDeletesTheLocalRowOtherFailuresQueueIt) {
  pair();
  RouteScript refuse;
  refuse.status = 409;
  refuse.body = Json{{"message", "time_request_cooldown"}}.dump();
  refuse.times = 1;
  backend().script(kTable, refuse);
  EXPECT_EQ(create(10), "request_cooldown");
  EXPECT_TRUE(db().lock()->query_one<int64_t>("SELECT COUNT(*) FROM child_requests", sql::first_int64) == 0);

  RouteScript down;
  down.status = 503;
  down.body = "unavailable";
  down.times = 1;
  backend().script(kTable, down);
  LogCapture lines;
  const int64_t id = std::stoll(create(10));
  EXPECT_FALSE(row(id).supabase_id.has_value());
  EXPECT_TRUE(lines.has("[Requests] Time request " + std::to_string(id) +
                        " queued for retry: Supabase error: API error: unavailable"));
}

TEST_F(Requests, CancelAndUpdateRefuseWhatIsNotThisProfilesPendingRequest) {
  const int64_t mine = std::stoll(create(10));
  ASSERT_TRUE(upsert_profile(db(), "p-bob", "Bob", std::nullopt));
  t.app.state->active_profile_id->set("p-bob");
  EXPECT_EQ(call("cancel_child_request", {{"id", mine}}), "request_not_pending");
  EXPECT_EQ(call("cancel_child_request", {{"id", 999}}), "request_not_pending");
  t.app.state->active_profile_id->set("p-ada");
  EXPECT_EQ(call("cancel_child_request", {{"id", mine}}), "null");
  EXPECT_EQ(call("cancel_child_request", {{"id", mine}}), "request_not_pending");
  EXPECT_EQ(call("update_child_request", {{"id", mine}, {"requestedMinutes", 3}, {"reason", "x"}}),
            "request_not_pending");
  EXPECT_EQ(call("update_child_request", {{"id", mine}, {"requestedMinutes", 0}, {"reason", "x"}}), "invalid_minutes");
}

TEST_F(Requests, ParentAnswerNeedsTheParentSessionWhenAPinIsSet) {
  const int64_t id = std::stoll(create(10));
  ASSERT_TRUE(save_pin_hash(db(), bcrypt_hash("123456", 4).value()));
  EXPECT_EQ(call("respond_to_request", {{"id", id}, {"approved", true}}), "parent_auth_required");
  EXPECT_EQ(row(id).status, "pending");
}

TEST_F(Requests, PendingListAndCleanup) {
  const int64_t id = std::stoll(create(10));
  Json pending = value("get_pending_requests");
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0]["id"], id);
  EXPECT_EQ(value("cleanup_old_requests"), 0);
  clock().advance(48h);
  EXPECT_EQ(value("get_pending_requests"), Json::array());
  EXPECT_EQ(value("cleanup_old_requests"), 1);
}

TEST_F(Requests, CloudRequestNeedsAFullConfiguration) {
  EXPECT_EQ(call("create_cloud_time_request", {{"minutes", 5}}), "Device not registered");
  pair(std::nullopt);
  EXPECT_EQ(call("create_cloud_time_request", {{"minutes", 5}}), "Missing device configuration");
  pair("p-ada");
  EXPECT_EQ(call("create_cloud_time_request", {{"minutes", 5}, {"reason", "x"}}), "true");
  EXPECT_EQ(at(at(backend().table("time_requests"), 0), "child_id"), "p-ada");
}

}  // namespace
}  // namespace holvanta::testing
