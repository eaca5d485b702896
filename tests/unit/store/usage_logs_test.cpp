#include "store/usage_logs.hpp"

#include <gtest/gtest.h>

#include "store/daily_state.hpp"
#include "store/profiles.hpp"
#include "store_fixture.hpp"
#include "util/json.hpp"

using namespace holvanta;
using holvanta::testing::at;

namespace {

// Now is 2025-03-10T12:00:00+03:00.
class UsageLogsTest : public holvanta::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    exec("INSERT INTO profiles (id, name) VALUES ('b', 'B')");
  }
  int64_t open_log(const std::string& profile, const char* start) {
    auto id = insert_usage_log(db(), profile, "2025-03-10", start);
    EXPECT_TRUE(id) << id.error().message;
    return id ? *id : -1;
  }
};

TEST_F(UsageLogsTest, OpenLogIsTheNewestRowWithoutAnEnd) {
  EXPECT_FALSE(*open_usage_log_id(db()));
  int64_t first = open_log(child_, "2025-03-10T10:00:00+03:00");
  int64_t second = open_log("b", "2025-03-10T11:00:00+03:00");
  EXPECT_EQ(*open_usage_log_id(db()), second);
  ASSERT_TRUE(end_usage_log(db(), second, "2025-03-10T11:30:00+03:00", 30));
  EXPECT_EQ(*open_usage_log_id(db()), first);

  EXPECT_EQ(*usage_log_start_time(db(), first), "2025-03-10T10:00:00+03:00");
  EXPECT_FALSE(*usage_log_start_time(db(), 999));  // none, not an error
}

TEST_F(UsageLogsTest, InsertTakesTheDefaultsAndEndAlwaysClearsForceStopped) {
  int64_t id = open_log(child_, "2025-03-10T10:00:00+03:00");
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE end_time IS NULL AND duration_minutes = 0 AND "
                  "was_force_stopped = 0 AND synced = 0 AND last_seen_at IS NULL"),
            1);
  exec("UPDATE usage_logs SET was_force_stopped = 1");
  ASSERT_TRUE(end_usage_log(db(), id, "2025-03-10T10:45:00+03:00", 45));

  auto hold = db().lock();
  auto row =
      hold->query_one<UsageLog>(std::string("SELECT ") + kUsageLogColumns + " FROM usage_logs", read_usage_log_row);
  ASSERT_TRUE(row) << row.error().message;
  UsageLog want{id, child_, "2025-03-10", "2025-03-10T10:00:00+03:00", "2025-03-10T10:45:00+03:00", 45.0, false};
  EXPECT_EQ(*row, want);
  auto refused = insert_usage_log(db(), "ghost", "2025-03-10", "s");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "FOREIGN KEY constraint failed");
  EXPECT_EQ(
      usage_log_to_json(want).dump(),
      R"({"id":)" + std::to_string(id) + R"(,"profileId":")" + child_ +
          R"(","date":"2025-03-10","startTime":"2025-03-10T10:00:00+03:00","endTime":"2025-03-10T10:45:00+03:00",)"
          R"("durationMinutes":45.0,"wasForceStopped":false})");
}

TEST_F(UsageLogsTest, ReadRowMapsNullDurationAsAbsentAndAnyNonZeroForceStopAsTrue) {
  exec(
      "INSERT INTO usage_logs (profile_id, date, start_time, duration_minutes, was_force_stopped) "
      "VALUES (NULL, '2025-03-10', 's', NULL, 2)");
  auto hold = db().lock();
  auto row =
      hold->query_one<UsageLog>(std::string("SELECT ") + kUsageLogColumns + " FROM usage_logs", read_usage_log_row);
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->profile_id);
  EXPECT_FALSE(row->duration_minutes);
  EXPECT_TRUE(row->was_force_stopped);
  EXPECT_EQ(usage_log_to_json(*row)["durationMinutes"], nullptr);
}

TEST_F(UsageLogsTest, HeartbeatTouchesOnlyOpenRows) {
  int64_t closed = open_log(child_, "2025-03-10T10:00:00+03:00");
  ASSERT_TRUE(end_usage_log(db(), closed, "2025-03-10T10:10:00+03:00", 10));
  open_log(child_, "2025-03-10T11:00:00+03:00");
  ASSERT_TRUE(insert_off_timer_log(db(), child_, "2025-03-10", "2025-03-10T09:00:00+03:00"));
  ASSERT_TRUE(touch_open_usage_logs(db(), "T"));
  ASSERT_TRUE(touch_open_off_timer_logs(db(), "T2"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE last_seen_at = 'T'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE last_seen_at = 'T' AND end_time IS NULL"), 1);
  EXPECT_EQ(text("SELECT last_seen_at FROM off_timer_logs"), "T2");
}

TEST_F(UsageLogsTest, OffTimerSegmentsOpenAndCloseWithNonNegativeDurations) {
  EXPECT_FALSE(*open_off_timer_log(db()));
  struct Case {
    const char* start;
    const char* end;
    double minutes;
  } cases[] = {
      {"2025-03-10T11:00:00+03:00", "2025-03-10T11:01:30+03:00", 1.5},
      {"2025-03-10T11:00:00+03:00", "2025-03-10T10:59:00+03:00", 0},
      {"2025-03-10T11:00:00+03:00", "2025-03-10T11:00:00.0019+03:00", 0.001 / 60},  // whole milliseconds
      {"not a time", "2025-03-10T11:00:00+03:00", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    exec("DELETE FROM off_timer_logs");
    ASSERT_TRUE(insert_off_timer_log(db(), child_, "2025-03-10", c.start));
    auto open = open_off_timer_log(db());
    ASSERT_TRUE(open && *open);
    EXPECT_EQ((*open)->start_time, c.start);
    EXPECT_EQ(text("SELECT last_seen_at FROM off_timer_logs"), c.start);

    ASSERT_TRUE(close_off_timer_log(db(), (*open)->id, at(c.end)));
    EXPECT_FALSE(*open_off_timer_log(db()));
    EXPECT_DOUBLE_EQ(real("SELECT duration_minutes FROM off_timer_logs"), c.minutes);
    EXPECT_EQ(text("SELECT end_time FROM off_timer_logs"), timefmt::to_rfc3339_local(at(c.end)));
    EXPECT_EQ(count("SELECT COUNT(*) FROM off_timer_logs WHERE last_seen_at = end_time"), 1);
  }
  auto missing = close_off_timer_log(db(), 999, clock_.wall());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, kNoRowsText);
}

TEST_F(UsageLogsTest, OffTimerMinutesOfADayAddTheOpenSegmentUpToNow) {
  exec(
      "INSERT INTO off_timer_logs (profile_id, date, start_time, end_time, duration_minutes) VALUES "
      "(?1, '2025-03-10', 'a', 'b', 2.0), (?1, '2025-03-10', 'a', 'b', 3.5), (?1, '2025-03-09', 'a', 'b', 50), "
      "('b', '2025-03-10', 'a', 'b', 50)",
      child_);
  struct Case {
    const char* open_start;
    double want;
  } cases[] = {{"2025-03-10T11:59:30+03:00", 6.0}, {"yesterday", 5.5}, {"2025-03-10T12:01:00+03:00", 5.5}};
  for (const auto& c : cases) {
    exec("DELETE FROM off_timer_logs WHERE end_time IS NULL");
    ASSERT_TRUE(insert_off_timer_log(db(), child_, "2025-03-10", c.open_start));
    auto hold = db().lock();
    auto minutes = off_timer_minutes_for_day(hold.conn(), child_, "2025-03-10", clock_.wall());
    ASSERT_TRUE(minutes);
    EXPECT_DOUBLE_EQ(*minutes, c.want) << c.open_start;
    EXPECT_DOUBLE_EQ(*day_off_timer_minutes(db(), clock_, child_, "2025-03-10"), c.want);
  }
}

TEST_F(UsageLogsTest, CloseActiveSessionClosesTheOpenLogAndRewritesTodayAsNotActive) {
  DailyState d;
  d.date = "2025-03-10";
  d.remaining_minutes = 999;
  d.used_minutes = 999;
  d.extra_minutes = 10;
  d.is_active = true;
  ASSERT_TRUE(save_daily_state(db(), child_, d));
  exec(
      "INSERT INTO usage_logs (profile_id, date, start_time, end_time, duration_minutes) "
      "VALUES (?1, '2025-03-10', 'x', 'y', 20)",
      child_);
  // Another profile's log is the open one: it is closed too.
  int64_t b_log = open_log("b", "2025-03-10T11:58:00+03:00");

  ASSERT_TRUE(close_active_session(db(), clock_, child_));
  EXPECT_FALSE(*open_usage_log_id(db()));
  EXPECT_EQ(real("SELECT duration_minutes FROM usage_logs WHERE id = " + std::to_string(b_log)), 2.0);
  auto today = load_daily_state(db(), clock_, child_, "2025-03-10");
  EXPECT_FALSE((*today)->is_active);
  EXPECT_EQ((*today)->used_minutes, 20);
  EXPECT_EQ((*today)->remaining_minutes, 110);  // 120 + 10 - 20

  // No row for today: nothing is written and it succeeds.
  exec("DELETE FROM daily_state_new");
  ASSERT_TRUE(close_active_session(db(), clock_, child_));
  EXPECT_EQ(count("SELECT COUNT(*) FROM daily_state_new"), 0);
}

TEST_F(UsageLogsTest, CloseActiveSessionStopsAtTheFirstFailure) {
  ASSERT_TRUE(save_daily_state(db(), child_, DailyState{.date = "2025-03-10", .is_active = true}));
  exec("INSERT INTO usage_logs (profile_id, date, start_time) VALUES (?1, '2025-03-10', 'garbage')", child_);
  auto st = close_active_session(db(), clock_, child_);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message.rfind("Failed to parse start time", 0), 0u);
  EXPECT_EQ(count("SELECT is_active FROM daily_state_new"), 1);
}

TEST_F(UsageLogsTest, UploadQueueTakesTheProfilesClosedUnsyncedRowsInIdOrder) {
  for (int i = 0; i < 30; ++i) {
    exec(
        "INSERT INTO usage_logs (profile_id, date, start_time, end_time, duration_minutes) VALUES (?1, 'd', ?2, 'e', "
        "1)",
        child_, std::to_string(i));
    if (i == 3) exec("INSERT INTO usage_logs (profile_id, date, start_time, end_time) VALUES ('b', 'd', 'other', 'e')");
  }
  open_log(child_, "open");
  auto batch = unsynced_usage_logs(db(), child_, 25);
  ASSERT_TRUE(batch);
  ASSERT_EQ(batch->size(), 25u);
  EXPECT_EQ(batch->front().start_time, "0");
  EXPECT_EQ(batch->back().start_time, "24");
  for (const auto& log : *batch) ASSERT_TRUE(mark_usage_log_synced(db(), log.id));
  batch = unsynced_usage_logs(db(), child_, 25);
  ASSERT_EQ(batch->size(), 5u);
  ASSERT_TRUE(set_usage_log_aside(db(), batch->front().id));  // a row that can never be sent
  EXPECT_EQ(unsynced_usage_logs(db(), child_, 25)->size(), 4u);
}

}  // namespace
