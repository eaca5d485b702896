#include <gtest/gtest.h>

#include "store/usage_logs.hpp"
#include "sync/usage_log_upload.hpp"
#include "unit/sync/step_env.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using testing::LogCapture;
using testing::RouteScript;
using testing::StepEnv;

const char* kTable = "/rest/v1/usage_logs";

int64_t closed_log(Database& db, const std::string& profile, const std::string& start, double minutes = 5) {
  auto id = insert_usage_log(db, profile, "2026-03-14", start);
  if (!id || !end_usage_log(db, *id, start, minutes)) throw std::runtime_error("usage log");
  return *id;
}

TEST(UsageLogRow, TimesGoOutInUtcWithZAndMissingValuesAsTheBackendExpects) {
  struct Case {
    const char* name;
    UsageLog log;
    const char* start;
    Json end;
    Json minutes;
  };
  const Case cases[] = {
      {"offset and milliseconds",
       {1, "c", "2025-03-01", "2025-03-01T10:15:30.250+03:00", "2025-03-01T10:45:30+03:00", 30.0, false},
       "2025-03-01T07:15:30.250Z",
       "2025-03-01T07:45:30Z",
       30.0},
      {"a bare time of day on the row's date",
       {2, "c", "2025-03-01", "09:05:00", std::nullopt, std::nullopt, true},
       "2025-03-01T09:05:00Z",
       nullptr,
       0.0},
      {"a date written as a date-time",
       {3, "c", "2025-03-01T23:30:00-05:00", "09:05:00.5", std::nullopt, 1.5, false},
       "2025-03-01T09:05:00.500Z",
       nullptr,
       1.5},
  };
  for (const auto& c : cases) {
    auto row = usage_log_upload_row(c.log, "dev", "child-9");
    ASSERT_TRUE(row) << c.name << ": " << row.error().display();
    EXPECT_EQ((*row)["start_time"], c.start) << c.name;
    EXPECT_EQ((*row)["end_time"], c.end) << c.name;
    EXPECT_EQ((*row)["duration_minutes"], c.minutes) << c.name;
    EXPECT_EQ((*row)["child_id"], "child-9") << c.name;
    EXPECT_EQ((*row)["was_force_stopped"], c.log.was_force_stopped) << c.name;
  }
  auto first = usage_log_upload_row(cases[0].log, "dev", "c");
  EXPECT_EQ(first->dump(),
            R"({"device_id":"dev","date":"2025-03-01","start_time":"2025-03-01T07:15:30.250Z",)"
            R"("end_time":"2025-03-01T07:45:30Z","duration_minutes":30.0,"was_force_stopped":false,"child_id":"c"})");

  UsageLog bad{4, "c", "14/03/2026", "09:00:00", std::nullopt, 1.0, false};
  auto refused = usage_log_upload_row(bad, "dev", "c");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display().rfind("Database error: Date parse error for '14/03/2026'", 0), 0u);
}

TEST(UsageLogUpload, SendsTwentyFivePerRunInIdOrderAndSkipsOtherProfilesAndOpenLogs) {
  StepEnv e;
  ASSERT_TRUE(upsert_profile(e.db(), "other", "Bo", std::nullopt));
  std::vector<int64_t> mine;
  for (int i = 0; i < 30; ++i) {
    mine.push_back(closed_log(e.db(), "child-1", fmt::format("2026-03-14T08:{:02}:00+00:00", i)));
    if (i == 10) closed_log(e.db(), "other", "2026-03-14T07:00:00+00:00");
  }
  ASSERT_TRUE(insert_usage_log(e.db(), "child-1", "2026-03-14", "2026-03-14T09:00:00+00:00"));  // still open

  EXPECT_EQ(push_usage_logs(*e.service, e.db(), "child-1"), 25u);
  EXPECT_EQ(push_usage_logs(*e.service, e.db(), "child-1"), 5u);
  EXPECT_EQ(push_usage_logs(*e.service, e.db(), "child-1"), 0u);
  Json rows = e.env.backend.table("usage_logs");
  ASSERT_EQ(rows.size(), 30u);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["start_time"], fmt::format("2026-03-14T08:{:02}:00Z", i));
    EXPECT_EQ(rows[i]["child_id"], "child-1");
    EXPECT_EQ(rows[i]["device_id"], e.device_id);
  }
  auto others = unsynced_usage_logs(e.db(), "other", 25);
  EXPECT_EQ(others->size(), 1u);
}

TEST(UsageLogUpload, AFailedInsertKeepsThatRowAndTheLaterOnesForTheNextRunInOrder) {
  StepEnv e;
  LogCapture logs;
  for (int i = 0; i < 5; ++i) closed_log(e.db(), "child-1", fmt::format("2026-03-14T08:0{}:00+00:00", i));
  e.env.backend.script(kTable, {.times = 2, .pass = true});
  e.env.backend.script(kTable, {.status = 503, .body = "busy", .times = 1});
  auto first = push_usage_logs(*e.service, e.db(), "child-1");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().display(), "Supabase error: API error: busy");
  EXPECT_EQ(logs.count_containing("[Sync] usage log push failed, retrying next round: Supabase error: API error: busy"),
            1u);
  EXPECT_EQ(unsynced_usage_logs(e.db(), "child-1", 25)->size(), 3u);

  e.env.backend.script(kTable, {.status = 200, .body = "[]", .times = 1});  // stored nothing: not sent
  EXPECT_FALSE(push_usage_logs(*e.service, e.db(), "child-1"));
  EXPECT_EQ(unsynced_usage_logs(e.db(), "child-1", 25)->size(), 3u);

  EXPECT_EQ(push_usage_logs(*e.service, e.db(), "child-1"), 3u);
  Json rows = e.env.backend.table("usage_logs");
  ASSERT_EQ(rows.size(), 5u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]["start_time"], fmt::format("2026-03-14T08:0{}:00Z", i));
}

TEST(UsageLogUpload, AnUnreadableRowIsSetAsideOnceAndNeverBlocksTheRowsAfterIt) {
  StepEnv e;
  LogCapture logs;
  closed_log(e.db(), "child-1", "2026-03-14T08:00:00+00:00");
  int64_t bad = closed_log(e.db(), "child-1", "yesterday at noon");
  closed_log(e.db(), "child-1", "2026-03-14T08:10:00+00:00");
  EXPECT_EQ(push_usage_logs(*e.service, e.db(), "child-1"), 2u);
  EXPECT_EQ(push_usage_logs(*e.service, e.db(), "child-1"), 0u);
  EXPECT_EQ(e.env.backend.table("usage_logs").size(), 2u);
  EXPECT_EQ(logs.count_containing(fmt::format("usage log {} cannot be uploaded", bad)), 1u);
}

TEST(UsageLogUpload, AStoreThatRefusesWritesEndsTheRunAfterOneSend) {
  StepEnv e;
  for (int i = 0; i < 3; ++i) closed_log(e.db(), "child-1", fmt::format("2026-03-14T08:0{}:00+00:00", i));
  ASSERT_TRUE(e.db().lock()->exec_script("PRAGMA query_only = ON;"));
  auto refused = push_usage_logs(*e.service, e.db(), "child-1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, SyncError::Kind::Database);
  EXPECT_EQ(e.env.backend.table("usage_logs").size(), 1u) << "the row it could not mark is sent once, the rest wait";

  ASSERT_TRUE(e.db().lock()->exec_script("PRAGMA query_only = OFF;"));
  EXPECT_EQ(push_usage_logs(*e.service, e.db(), "child-1"), 3u);
}

}  // namespace
}  // namespace holvanta
