#include "store/child_requests.hpp"

#include <gtest/gtest.h>

#include "store/applied_requests.hpp"
#include "store/profiles.hpp"
#include "store_fixture.hpp"
#include "util/json.hpp"

using namespace holvanta;
using holvanta::testing::at;

namespace {

// Now is 2025-03-10T12:00:00+03:00 (09:00 UTC).
class ChildRequestsTest : public holvanta::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    exec("INSERT INTO profiles (id, name) VALUES ('b', 'B')");
  }
  int64_t request_at(const char* created_at, const std::string& profile, const char* status = "pending",
                     const char* responded_at = nullptr) {
    exec(
        "INSERT INTO child_requests (profile_id, created_at, requested_minutes, status, responded_at) "
        "VALUES (?1, ?2, 15, ?3, ?4)",
        profile, created_at, status, responded_at ? std::optional<std::string>(responded_at) : std::nullopt);
    return count("SELECT MAX(id) FROM child_requests");
  }
};

TEST_F(ChildRequestsTest, InsertWritesAPendingRequestWithLocalTime) {
  auto id = insert_child_request(db(), clock_, child_, std::nullopt, 30);
  ASSERT_TRUE(id);
  auto r = load_child_request(db(), child_, *id);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, (ChildRequest{*id, child_, "2025-03-10T12:00:00+03:00", std::nullopt, 30, "pending", std::nullopt,
                              std::nullopt}));
  EXPECT_EQ(insert_child_request(db(), clock_, "ghost", std::string("why"), 5).error().message,
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(child_request_to_json(*r).dump(),
            R"({"id":)" + std::to_string(*id) + R"(,"profileId":")" + child_ +
                R"(","createdAt":"2025-03-10T12:00:00+03:00","reason":null,"requestedMinutes":30,"status":"pending",)"
                R"("respondedAt":null,"supabaseId":null})");
}

TEST_F(ChildRequestsTest, OpenRequestIsTheNewestPendingOneOfTheLastTwelveHours) {
  request_at("2025-03-09T23:59:59+03:00", child_);  // 12 h 1 s ago
  EXPECT_FALSE(*find_open_request(db(), clock_, child_));
  int64_t edge = request_at("2025-03-09T21:00:00Z", child_);  // exactly 12 h ago, written in UTC
  EXPECT_EQ((*find_open_request(db(), clock_, child_))->id, edge);
  int64_t newest = request_at("2025-03-10T11:00:00+03:00", child_);
  request_at("2025-03-10T10:00:00+03:00", child_);
  request_at("2025-03-10T11:30:00+03:00", child_, "approved");
  request_at("2025-03-10T11:40:00+03:00", "b");
  EXPECT_EQ((*find_open_request(db(), clock_, child_))->id, newest);
}

TEST_F(ChildRequestsTest, LastClosedIsTheLatestAnswerByInstant) {
  request_at("2025-03-10T08:00:00+03:00", child_, "rejected");  // no responded_at: ignored
  EXPECT_FALSE(*last_closed_request(db(), child_));
  request_at("2025-03-10T08:00:00+03:00", child_, "approved", "2025-03-10T09:30:00+03:00");
  int64_t latest = request_at("2025-03-10T08:00:00+03:00", child_, "cancelled", "2025-03-10T07:00:00Z");  // 10:00 local
  request_at("2025-03-10T08:00:00+03:00", child_, "pending", "2025-03-10T11:00:00+03:00");
  EXPECT_EQ((*last_closed_request(db(), child_))->id, latest);
}

TEST_F(ChildRequestsTest, TodayAndBeforeTodayFollowTheLocalDay) {
  // 00:30 local on the 10th is the 9th in UTC: it still belongs to today here.
  int64_t after_midnight = request_at("2025-03-10T00:30:00+03:00", child_);
  int64_t newest = request_at("2025-03-10T11:00:00+03:00", child_);
  request_at("2025-03-09T23:30:00+03:00", child_);  // yesterday
  request_at("2025-03-10T10:00:00+03:00", child_, "rejected");
  request_at("2025-03-10T10:00:00+03:00", "b");
  auto today = list_pending_requests_today(db(), clock_, child_);
  ASSERT_TRUE(today);
  ASSERT_EQ(today->size(), 2u);
  EXPECT_EQ((*today)[0].id, newest);
  EXPECT_EQ((*today)[1].id, after_midnight);

  request_at("2025-03-01T10:00:00+03:00", "b", "approved");
  auto pruned = prune_old_child_requests(db(), clock_);
  ASSERT_TRUE(pruned);
  EXPECT_EQ(*pruned, 2);  // yesterday's and the one of the 1st, whatever their status
  EXPECT_EQ(*prune_old_child_requests(db(), clock_), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM child_requests WHERE id = " + std::to_string(after_midnight)), 1);
}

TEST_F(ChildRequestsTest, LoadForAChangeRefusesOtherProfilesAnsweredAndMissingRequestsAlike) {
  int64_t mine = request_at("2025-03-10T11:00:00+03:00", child_);
  int64_t theirs = request_at("2025-03-10T11:00:00+03:00", "b");
  int64_t answered = request_at("2025-03-10T11:00:00+03:00", child_, "approved");
  EXPECT_TRUE(load_child_request(db(), child_, mine));
  for (int64_t id : {theirs, answered, int64_t{999}}) {
    auto r = load_child_request(db(), child_, id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "request_not_pending");
  }
}

TEST_F(ChildRequestsTest, StatusChangesAndCloudLinks) {
  int64_t id = request_at("2025-03-10T11:00:00+03:00", child_);
  EXPECT_EQ(*unsynced_pending_requests(db(), child_),
            (std::vector<ChildRequest>{*load_child_request(db(), child_, id)}));
  EXPECT_EQ(*set_request_cloud_id(db(), id, "cloud-1"), 1);
  EXPECT_TRUE(unsynced_pending_requests(db(), child_)->empty());
  EXPECT_EQ(pending_requests(db(), child_)->size(), 1u);

  EXPECT_EQ(*update_request_status(db(), clock_, "nobody", "approved"), 0);
  clock_.advance(std::chrono::minutes(5));
  EXPECT_EQ(*update_request_status(db(), clock_, "cloud-1", "rejected"), 1);
  EXPECT_EQ(text("SELECT status || ' ' || responded_at FROM child_requests"), "rejected 2025-03-10T12:05:00+03:00");
  EXPECT_EQ(*cancel_local_request(db(), clock_, id), 0);  // no longer pending

  int64_t other = request_at("2025-03-10T11:00:00+03:00", child_);
  EXPECT_EQ(*cancel_local_request(db(), clock_, other), 1);
  EXPECT_EQ(text("SELECT status FROM child_requests WHERE id = " + std::to_string(other)), "cancelled");
}

TEST(StringOrDefault, DropsTheErrorForTheFallback) {
  EXPECT_EQ(string_or_default(Result<std::string>("x"), "d"), "x");
  EXPECT_EQ(string_or_default(Result<std::string>(fail("bad")), "d"), "d");
}

class AppliedRequestsTest : public holvanta::testing::StoreTest {};

TEST_F(AppliedRequestsTest, AnApprovalIsAppliedAndRecordedExactlyOnce) {
  auto add = [](DailyState& d) -> Status {
    d.remaining_minutes += 30;
    d.extra_minutes += 30;
    return {};
  };
  auto applied = apply_approved_request(db(), clock_, "r1", child_, add);
  ASSERT_TRUE(applied) << applied.error().message;
  EXPECT_TRUE(*applied);
  EXPECT_TRUE(*is_request_applied(db(), "r1"));
  EXPECT_EQ(text("SELECT applied_at FROM applied_requests"), "2025-03-10T12:00:00+03:00");
  EXPECT_EQ(real("SELECT remaining_minutes FROM daily_state_new"), 150);

  EXPECT_FALSE(*apply_approved_request(db(), clock_, "r1", child_, add));
  EXPECT_EQ(real("SELECT remaining_minutes FROM daily_state_new"), 150);
}

TEST_F(AppliedRequestsTest, AFailureLeavesNeitherTheMinutesNorTheRecord) {
  auto applied = apply_approved_request(db(), clock_, "r1", child_, [](DailyState& d) -> Status {
    d.remaining_minutes += 30;
    return fail("no settings");
  });
  ASSERT_FALSE(applied);
  EXPECT_FALSE(*is_request_applied(db(), "r1"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM daily_state_new"), 0);

  exec("CREATE TRIGGER refuse BEFORE INSERT ON daily_state_new BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  EXPECT_FALSE(apply_approved_request(db(), clock_, "r2", child_, [](DailyState&) -> Status { return {}; }));
  EXPECT_FALSE(*is_request_applied(db(), "r2"));
}

TEST_F(AppliedRequestsTest, RecordsOlderThanFourteenDaysAreDropped) {
  exec("INSERT INTO applied_requests VALUES ('old', '2025-02-24T11:59:59+03:00'), ('kept', '2025-02-24T09:00:00Z')");
  ASSERT_TRUE(apply_approved_request(db(), clock_, "new", child_, [](DailyState&) -> Status { return {}; }));
  EXPECT_FALSE(*is_request_applied(db(), "old"));
  EXPECT_TRUE(*is_request_applied(db(), "kept"));  // exactly 14 days
  EXPECT_TRUE(*is_request_applied(db(), "new"));
}

}  // namespace
