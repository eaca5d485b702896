#include "store/daily_state.hpp"

#include <gtest/gtest.h>

#include "store/profiles.hpp"
#include "store/usage_logs.hpp"
#include "store_fixture.hpp"
#include "support/log_capture.hpp"
#include "util/json.hpp"
#include "util/log.hpp"

using namespace holvanta;
using holvanta::testing::at;

namespace {

using holvanta::testing::LogCapture;

// Today is Monday 2025-03-10, 12:00 local (+03:00).
class DailyStateTest : public holvanta::testing::StoreTest {
 protected:
  void usage(const std::string& profile, const char* date, const char* start, const char* end, double minutes) {
    if (end) {
      exec(
          "INSERT INTO usage_logs (profile_id, date, start_time, end_time, duration_minutes) VALUES (?1, ?2, ?3, ?4, "
          "?5)",
          profile, date, start, end, minutes);
    } else {
      exec("INSERT INTO usage_logs (profile_id, date, start_time) VALUES (?1, ?2, ?3)", profile, date, start);
    }
  }
  void set_daily_limit(int limit) {
    ProfileSettings s;
    s.profile_id = child_;
    s.daily_limit_minutes = limit;
    ASSERT_TRUE(save_profile_settings(db(), s));
  }
  DailyState day(const char* date) {
    DailyState d;
    d.profile_id = child_;
    d.date = date;
    return d;
  }
};

TEST_F(DailyStateTest, JsonFormHasTheTwelveKeysInOrder) {
  DailyState d = day("2025-03-10");
  d.remaining_minutes = 1.5;
  d.is_active = true;
  EXPECT_EQ(daily_state_to_json(d).dump(),
            R"({"profileId":")" + child_ +
                R"(","date":"2025-03-10","remainingMinutes":1.5,"extraMinutes":0.0,"usedMinutes":0.0,)"
                R"("manualMinutes":0.0,"isActive":true,"offTimerMinutes":0.0,"manualLimit":null,"othersUsed":0.0,)"
                R"("othersBonus":0.0,"dayAdjust":0.0})");
}

TEST_F(DailyStateTest, UsedMinutesSumClosedLogsAndTheOpenLogUpToNow) {
  usage(child_, "2025-03-10", "2025-03-10T08:00:00+03:00", "2025-03-10T08:10:30+03:00", 10.5);
  usage(child_, "2025-03-10", "2025-03-10T09:00:00+03:00", "2025-03-10T09:04:15+03:00", 4.25);
  usage(child_, "2025-03-09", "2025-03-09T09:00:00+03:00", "2025-03-09T10:00:00+03:00", 60);  // other day
  exec("INSERT INTO profiles (id, name) VALUES ('other', 'Other')");
  usage("other", "2025-03-10", "2025-03-10T09:00:00+03:00", "2025-03-10T10:00:00+03:00", 60);  // other profile

  struct Case {
    const char* open_start;
    double want;
  } cases[] = {
      {nullptr, 14.75},
      {"2025-03-10T11:58:30+03:00", 16.25},                  // 90 s ago
      {"2025-03-10T08:58:30Z", 16.25},                       // the same instant in another offset
      {"2025-03-10T11:59:00.900+03:00", 14.75 + 59.0 / 60},  // 59.1 s: whole seconds only
      {"2025-03-10T12:00:30+03:00", 14.75},                  // in the future: counts nothing, gives nothing back
      {"not a time", 14.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.open_start ? c.open_start : "no open log");
    exec("DELETE FROM usage_logs WHERE end_time IS NULL");
    if (c.open_start) usage(child_, "2025-03-10", c.open_start, nullptr, 0);
    auto used = used_minutes_for_day(db(), clock_, child_, "2025-03-10");
    ASSERT_TRUE(used) << used.error().message;
    EXPECT_DOUBLE_EQ(*used, c.want);
  }
}

TEST_F(DailyStateTest, AFailedReadIsAnErrorNeverZero) {
  exec("DROP TABLE usage_logs");
  auto used = used_minutes_for_day(db(), clock_, child_, "2025-03-10");
  ASSERT_FALSE(used);
  EXPECT_EQ(used.error().message, "no such table: usage_logs");
  exec("DROP TABLE off_timer_logs");
  EXPECT_FALSE(day_off_timer_minutes(db(), clock_, child_, "2025-03-10"));
}

TEST_F(DailyStateTest, EffectiveLimitFollowsTheWeeklyScheduleOrFallsBackToTheDailyLimit) {
  struct Case {
    const char* name;
    bool weekly;
    std::vector<WeeklyScheduleEntry> rows;
    int32_t want;
    const char* line_end;
  } cases[] = {
      {"weekly off", false, {{1, 45, true}}, 90, "90m (Daily fallback)"},
      {"today's entry", true, {{0, 200, true}, {1, 45, true}}, 45, "45m (Weekly)"},
      {"today's entry disabled", true, {{1, 45, false}}, 90, "90m (Daily fallback)"},
      {"no entry for today", true, {{2, 45, true}}, 90, "90m (Daily fallback)"},
      {"no rows: seven defaults", true, {}, 120, "120m (Weekly)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM profile_weekly_schedule");
    ProfileSettings s;
    s.profile_id = child_;
    s.daily_limit_minutes = 90;
    s.use_weekly_schedule = c.weekly;
    ASSERT_TRUE(save_profile_settings(db(), s));
    for (const auto& e : c.rows)
      ASSERT_TRUE(save_weekly_schedule_day(db(), child_, e.day_of_week, e.limit_minutes, e.enabled));
    LogCapture out;
    auto limit = effective_daily_limit(db(), clock_, child_);
    ASSERT_TRUE(limit) << limit.error().message;
    EXPECT_EQ(*limit, c.want);
    // Asked for several times a minute: written at the level nothing prints.
    ASSERT_EQ(out.lines().size(), 1u);
    EXPECT_EQ(at(out.lines(), 0).level, log::Level::Debug);
    EXPECT_EQ(at(out.lines(), 0).message, "[DB] Effective limit for profile " + child_ + " (day=1): " + c.line_end);
  }
}

TEST_F(DailyStateTest, AnUnreadableSettingsRowGrantsNoLimit) {
  exec("UPDATE profile_settings SET daily_limit_minutes = NULL WHERE profile_id = ?1", child_);
  auto limit = effective_daily_limit(db(), clock_, child_);
  ASSERT_FALSE(limit) << *limit;
  EXPECT_EQ(limit.error().kind, ErrorKind::InvalidType);
}

// The one owner of a day's change. Today is Monday (limit 90, the daily limit); Sunday the 9th
// has a limit of its own (60) in the weekly schedule. Today's logs hold 30 closed minutes and 10
// open ones; Sunday's 20 closed and one left open at 23:50, which counts up to its midnight only.
TEST_F(DailyStateTest, UpdateDayRecountsChangesAndSavesInOneTransaction) {
  const auto raise = [](DailyState& d, std::optional<int32_t>) {
    d.extra_minutes += 15;
    d.remaining_minutes += 15;
    return DayWrite::Save;
  };
  const auto lower = [](DailyState& d, std::optional<int32_t>) {
    const auto r = budget::reduce(d.extra_minutes, d.remaining_minutes, 50);
    d.extra_minutes = r.extra_minutes;
    d.remaining_minutes = r.remaining_minutes;
    return DayWrite::Save;
  };
  const auto end_day = [](DailyState& d, std::optional<int32_t>) {
    d.is_active = false;
    return DayWrite::Save;
  };
  const auto keep = [](DailyState&, std::optional<int32_t>) { return DayWrite::Keep; };
  // Opens a usage log inside the update, then fails: nothing of either may stay.
  const auto open_then_fail = [&](DailyState&, std::optional<int32_t>) -> Result<DayWrite> {
    HV_CHECK(insert_usage_log(db(), child_, "2025-03-10", "2025-03-10T12:00:00+03:00"));
    return fail("the change failed");
  };
  const auto open_log = [&](DailyState&, std::optional<int32_t>) -> Result<DayWrite> {
    HV_CHECK(insert_usage_log(db(), child_, "2025-03-10", "2025-03-10T12:00:00+03:00"));
    return DayWrite::Save;
  };

  struct Case {
    const char* name;
    const char* date;
    DayUpdate how;
    DayChange change;
    const char* arrange;  // one more statement before the update
    const char* error;    // the update's error; nothing is written then
    bool present;         // a day came back (and the change ran)
    // The stored row afterwards: remaining, extra, used, active (-1: no row).
    double remaining, extra, used;
    int active;
    bool limit_line;  // "[DB] Effective limit ..." printed
  } cases[] = {
      {"today, a change that raises", "2025-03-10", {}, raise, nullptr, nullptr, true, 75, 25, 40, 1, true},
      {"today, a change that lowers", "2025-03-10", {}, lower, nullptr, nullptr, true, 10, -40, 40, 1, true},
      {"a past day: its weekday's limit, its use up to its end",
       "2025-03-09",
       {},
       end_day,
       nullptr,
       nullptr,
       true,
       40,
       10,
       30,
       0,
       false},
      {"a missing day of today is created from the limit",
       "2025-03-10",
       {.create = true},
       end_day,
       "DELETE FROM daily_state_new WHERE date = '2025-03-10'",
       nullptr,
       true,
       50,
       0,
       40,
       0,
       true},
      {"a missing day stays missing without create",
       "2025-03-10",
       {},
       end_day,
       "DELETE FROM daily_state_new WHERE date = '2025-03-10'",
       nullptr,
       false,
       0,
       0,
       0,
       -1,
       false},
      {"a missing past day is never created",
       "2025-03-09",
       {.create = true},
       end_day,
       "DELETE FROM daily_state_new WHERE date = '2025-03-09'",
       nullptr,
       false,
       0,
       0,
       0,
       -1,
       false},
      {"a limit that cannot be read fails the update",
       "2025-03-10",
       {},
       raise,
       "UPDATE profile_settings SET daily_limit_minutes = 'many'",
       "Invalid column type",
       false,
       999,
       10,
       0,
       1,
       false},
      {"used minutes alone need no limit",
       "2025-03-10",
       {.recount = Recount::UsedMinutes},
       keep,
       "UPDATE profile_settings SET daily_limit_minutes = 'many'",
       nullptr,
       true,
       999,
       10,
       0,
       1,
       false},
      {"a save that fails takes the change's writes with it",
       "2025-03-10",
       {},
       open_log,
       "CREATE TRIGGER refuse BEFORE INSERT ON daily_state_new BEGIN SELECT RAISE(ABORT, 'disk full'); END",
       "disk full",
       false,
       999,
       10,
       0,
       1,
       true},
      {"a change that fails takes its writes with it",
       "2025-03-10",
       {},
       open_then_fail,
       nullptr,
       "the change failed",
       false,
       999,
       10,
       0,
       1,
       true},
      {"a change that keeps writes nothing", "2025-03-10", {}, keep, nullptr, nullptr, true, 999, 10, 0, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DROP TRIGGER IF EXISTS refuse");
    exec("DELETE FROM usage_logs");
    exec("DELETE FROM daily_state_new");
    exec("DELETE FROM profile_weekly_schedule");
    ProfileSettings s;
    s.profile_id = child_;
    s.daily_limit_minutes = 90;
    s.use_weekly_schedule = true;
    ASSERT_TRUE(save_profile_settings(db(), s));
    ASSERT_TRUE(save_weekly_schedule_day(db(), child_, 0, 60, 1));
    for (const char* date : {"2025-03-09", "2025-03-10"}) {
      DailyState stale = day(date);  // figures written long ago
      stale.remaining_minutes = 999;
      stale.extra_minutes = 10;
      stale.is_active = true;
      ASSERT_TRUE(save_daily_state(db(), child_, stale));
    }
    usage(child_, "2025-03-09", "2025-03-09T10:00:00+03:00", "2025-03-09T10:20:00+03:00", 20);
    usage(child_, "2025-03-09", "2025-03-09T23:50:00+03:00", nullptr, 0);
    usage(child_, "2025-03-10", "2025-03-10T09:00:00+03:00", "2025-03-10T09:30:00+03:00", 30);
    usage(child_, "2025-03-10", "2025-03-10T11:50:00+03:00", nullptr, 0);
    if (c.arrange) exec(c.arrange);
    const int64_t logs = count("SELECT COUNT(*) FROM usage_logs");

    LogCapture out;
    auto updated = update_day(db(), clock_, child_, c.date, c.how, c.change);
    if (c.error) {
      ASSERT_FALSE(updated);
      EXPECT_NE(updated.error().message.find(c.error), std::string::npos) << updated.error().message;
    } else {
      ASSERT_TRUE(updated) << updated.error().message;
      EXPECT_EQ(updated->has_value(), c.present);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs"), logs);
    const std::string where = std::string(" FROM daily_state_new WHERE date = '") + c.date + "'";
    if (c.active < 0) {
      EXPECT_EQ(count("SELECT COUNT(*)" + where), 0);
    } else {
      EXPECT_DOUBLE_EQ(real("SELECT remaining_minutes" + where), c.remaining);
      EXPECT_DOUBLE_EQ(real("SELECT extra_minutes" + where), c.extra);
      EXPECT_DOUBLE_EQ(real("SELECT used_minutes" + where), c.used);
      EXPECT_EQ(count("SELECT is_active" + where), c.active);
    }
    EXPECT_EQ(!out.containing("[DB] Effective limit").empty(), c.limit_line);
  }
}

TEST_F(DailyStateTest, TodayIsCreatedFromTheLimitWithTheOffTimerMinutesAlreadyCounted) {
  set_daily_limit(90);
  exec(
      "INSERT INTO off_timer_logs (profile_id, date, start_time, end_time, duration_minutes) "
      "VALUES (?1, '2025-03-10', '2025-03-10T07:00:00+03:00', '2025-03-10T07:02:00+03:00', 2.0)",
      child_);
  auto today = today_daily_state(db(), clock_, child_);
  ASSERT_TRUE(today) << today.error().message;
  DailyState want = day("2025-03-10");
  want.remaining_minutes = 90;
  want.off_timer_minutes = 2.0;
  EXPECT_EQ(*today, want);
  EXPECT_EQ(count("SELECT COUNT(*) FROM daily_state_new WHERE remaining_minutes = 90 AND is_active = 0"), 1);

  // A second call returns the stored day unchanged.
  exec("UPDATE daily_state_new SET remaining_minutes = 33");
  EXPECT_EQ(today_daily_state(db(), clock_, child_)->remaining_minutes, 33);
}

TEST_F(DailyStateTest, LoadJoinsTheSharedBudgetAndReadsNullMinutesAsZero) {
  EXPECT_FALSE(*load_daily_state(db(), clock_, child_, "2025-03-10"));
  exec(
      "INSERT INTO daily_state_new (profile_id, date, remaining_minutes, extra_minutes, used_minutes, manual_minutes, "
      "is_active) VALUES (?1, '2025-03-10', 50, NULL, 12.5, NULL, 2)",
      child_);
  auto d = load_daily_state(db(), clock_, child_, "2025-03-10");
  ASSERT_TRUE(d && *d) << (d ? "no row" : d.error().message);
  EXPECT_EQ((*d)->extra_minutes, 0);
  EXPECT_EQ((*d)->used_minutes, 12.5);
  EXPECT_FALSE((*d)->is_active);  // 2 is not 1
  EXPECT_EQ((*d)->others_used, 0);

  exec(
      "INSERT INTO shared_budget (profile_id, date, others_used, others_bonus, day_adjust) "
      "VALUES (?1, '2025-03-10', 7, 3, -5)",
      child_);
  d = load_daily_state(db(), clock_, child_, "2025-03-10");
  EXPECT_EQ((*d)->others_used, 7);
  EXPECT_EQ((*d)->others_bonus, 3);
  EXPECT_EQ((*d)->day_adjust, -5);

  exec("UPDATE daily_state_new SET remaining_minutes = NULL WHERE 0");  // NOT NULL column: use a text
  exec("UPDATE daily_state_new SET remaining_minutes = 'lots'");
  EXPECT_EQ(load_daily_state(db(), clock_, child_, "2025-03-10").error().kind, ErrorKind::InvalidType);
}

TEST_F(DailyStateTest, AManualAdjustmentIsDroppedWhenTodaysLimitMovedByHalfAMinuteOrMore) {
  set_daily_limit(120);
  struct Case {
    const char* date;
    double manual_limit;
    bool dropped;
  } cases[] = {
      {"2025-03-10", 90, true},
      {"2025-03-10", 120.3, false},
      {"2025-03-10", 119.5, true},
      {"2025-03-09", 90, false},  // an earlier day keeps its stale value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + std::to_string(c.manual_limit));
    exec("DELETE FROM daily_state_new");
    DailyState d = day(c.date);
    d.remaining_minutes = 55;
    d.used_minutes = 100;
    d.manual_minutes = 30;
    d.manual_limit = c.manual_limit;
    ASSERT_TRUE(save_daily_state(db(), child_, d));

    LogCapture out;
    auto loaded = load_daily_state(db(), clock_, child_, c.date);
    ASSERT_TRUE(loaded && *loaded);
    auto stored = load_daily_state(db(), clock_, child_, c.date);
    if (c.dropped) {
      EXPECT_EQ((*loaded)->manual_minutes, 0);
      EXPECT_FALSE((*loaded)->manual_limit);
      EXPECT_EQ((*loaded)->remaining_minutes, 20);  // 120 - 100
      EXPECT_EQ(**stored, **loaded);
      EXPECT_TRUE(out.has_from("holvanta_lib::storage::database",
                               fmt::format("[DailyState] limit changed {} -> 120 after a manual adjustment of 30.0 "
                                           "min; dropping it",
                                           c.manual_limit)));
    } else {
      EXPECT_EQ((*loaded)->manual_minutes, 30);
      EXPECT_EQ((*loaded)->manual_limit, c.manual_limit);
      EXPECT_EQ((*loaded)->remaining_minutes, 55);
    }
  }
}

TEST_F(DailyStateTest, SaveReplacesTheRowOfTheArgumentsProfile) {
  DailyState d = day("2025-03-10");
  d.profile_id = "someone-else";
  d.remaining_minutes = 10;
  ASSERT_TRUE(save_daily_state(db(), child_, d));
  d.remaining_minutes = 20;
  d.manual_limit = 100;
  ASSERT_TRUE(save_daily_state(db(), child_, d));
  EXPECT_EQ(count("SELECT COUNT(*) FROM daily_state_new"), 1);
  EXPECT_EQ(real("SELECT remaining_minutes FROM daily_state_new WHERE profile_id = '" + child_ + "'"), 20);
  EXPECT_EQ(real("SELECT manual_limit FROM daily_state_new"), 100);
}

TEST_F(DailyStateTest, CloseOpenUsageLogEndsTheNewestOpenLogNeverBeforeItsStart) {
  EXPECT_FALSE(*close_open_usage_log(db(), clock_.wall()));

  struct Case {
    const char* start;
    const char* end;
    const char* want_end;
    double want_minutes;
  } cases[] = {
      {"2025-03-10T11:58:30+03:00", "2025-03-10T12:00:00+03:00", "2025-03-10T12:00:00+03:00", 1.5},
      {"2025-03-10T11:58:30+03:00", "2025-03-10T09:00:00.250Z", "2025-03-10T12:00:00.250+03:00", 1.5},
      {"2025-03-10T12:00:00+03:00", "2025-03-10T11:00:00+03:00", "2025-03-10T12:00:00+03:00", 0},
      {"2025-03-10T11:59:00+03:00", "2025-03-10T11:59:59.999+03:00", "2025-03-10T11:59:59.999+03:00", 59.0 / 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    exec("DELETE FROM usage_logs");
    exec("INSERT INTO usage_logs (profile_id, date, start_time, was_force_stopped) VALUES (?1, '2025-03-10', ?2, 1)",
         child_, c.start);
    auto closed = close_open_usage_log(db(), at(c.end));
    ASSERT_TRUE(closed) << closed.error().message;
    EXPECT_TRUE(*closed);
    EXPECT_EQ(text("SELECT end_time FROM usage_logs"), c.want_end);
    EXPECT_DOUBLE_EQ(real("SELECT duration_minutes FROM usage_logs"), c.want_minutes);
    EXPECT_EQ(count("SELECT was_force_stopped FROM usage_logs"), 0);
  }

  exec("INSERT INTO usage_logs (profile_id, date, start_time) VALUES (?1, '2025-03-10', 'garbage')", child_);
  auto bad = close_open_usage_log(db(), clock_.wall());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message.rfind("Failed to parse start time: ", 0), 0u) << bad.error().message;
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE end_time IS NULL"), 1);
}

TEST_F(DailyStateTest, SharedBudgetSumsTheOtherDevicesFromTheReply) {
  struct Case {
    const char* reply;
    bool changed;
    double used, bonus, adjust;
  } cases[] = {
      {R"({"adjust": 5})", false, 0, 0, 0},
      {R"({"others": {}})", false, 0, 0, 0},
      {R"([1])", false, 0, 0, 0},
      {R"({"others": [{"used_minutes": 20, "extra_minutes": 5, "manual_minutes": 10, "manual_limit_minutes": 90}]})",
       true, 20, 5, 0},
      {R"({"others": [{"used_minutes": 20, "extra_minutes": 5, "manual_minutes": 10, "manual_limit_minutes": 120.4}]})",
       true, 20, 15, 0},
      {R"({"others": [{"used_minutes": "20", "extra_minutes": 5}]})", true, 0, 5, 0},
      {R"({"others": [{"used_minutes": 1.5}, 7, {"used_minutes": 2, "manual_minutes": 3}], "adjust": -12.5})", true,
       3.5, 3, -12.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    exec("DELETE FROM shared_budget");
    bool changed = store_shared_budget(db(), clock_, child_, "2025-03-10", Json::parse(c.reply), 120);
    EXPECT_EQ(changed, c.changed);
    if (c.changed) {
      EXPECT_DOUBLE_EQ(real("SELECT others_used FROM shared_budget"), c.used);
      EXPECT_DOUBLE_EQ(real("SELECT others_bonus FROM shared_budget"), c.bonus);
      EXPECT_DOUBLE_EQ(real("SELECT day_adjust FROM shared_budget"), c.adjust);
    } else {
      EXPECT_EQ(count("SELECT COUNT(*) FROM shared_budget"), 0);
    }
  }
}

TEST_F(DailyStateTest, SharedBudgetStoresOnlyChangesPrunesEarlierDatesAndRewritesTheDay) {
  exec("INSERT INTO profiles (id, name) VALUES ('b', 'B')");
  exec(
      "INSERT INTO shared_budget (profile_id, date) VALUES ('b', '2025-03-09'), ('b', '2025-03-01'), ('b', "
      "'2025-03-11')");
  DailyState d = day("2025-03-10");
  d.remaining_minutes = 120;
  d.used_minutes = 10;
  ASSERT_TRUE(save_daily_state(db(), child_, d));

  auto reply = Json::parse(R"({"others": [{"used_minutes": 30, "extra_minutes": 5}], "adjust": 2})");
  LogCapture out;
  EXPECT_TRUE(store_shared_budget(db(), clock_, child_, "2025-03-10", reply, 120));
  EXPECT_EQ(count("SELECT COUNT(*) FROM shared_budget WHERE date < '2025-03-10'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM shared_budget"), 2);
  // 2 + 120 + 0 + 0 + 5 - 30 - 10
  EXPECT_EQ(real("SELECT remaining_minutes FROM daily_state_new"), 87);
  EXPECT_TRUE(out.has_from("holvanta_lib::supabase::sync",
                           "[Sync] child's other devices today: used 30.0 min, bonus 5.0 min; borrowed +2.0 min"));

  exec("INSERT INTO shared_budget (profile_id, date) VALUES ('b', '2025-03-02')");
  reply["others"][0]["used_minutes"] = 30.005;  // below the 0.01 threshold
  EXPECT_FALSE(store_shared_budget(db(), clock_, child_, "2025-03-10", reply, 120));
  EXPECT_EQ(count("SELECT COUNT(*) FROM shared_budget WHERE date = '2025-03-02'"), 1);  // nothing pruned
}

// The figures are stored and the day follows them; a day the store refuses to rewrite is said.
TEST_F(DailyStateTest, ADayThatCannotFollowTheSharedBudgetIsLogged) {
  DailyState d = day("2025-03-10");
  d.remaining_minutes = 120;
  ASSERT_TRUE(save_daily_state(db(), child_, d));
  exec("CREATE TRIGGER refuse BEFORE INSERT ON daily_state_new BEGIN SELECT RAISE(ABORT, 'disk full'); END");
  LogCapture out;
  EXPECT_TRUE(store_shared_budget(db(), clock_, child_, "2025-03-10",
                                  Json::parse(R"({"others": [{"used_minutes": 30}]})"), 120));
  EXPECT_DOUBLE_EQ(real("SELECT others_used FROM shared_budget"), 30);
  EXPECT_DOUBLE_EQ(real("SELECT remaining_minutes FROM daily_state_new"), 120);
  EXPECT_TRUE(out.has_from("holvanta_lib::supabase::sync",
                           "[Sync] could not recompute the day after the shared budget: disk full"));
}

TEST_F(DailyStateTest, SharedBudgetWriteFailureIsLoggedAndAnswersFalse) {
  exec("DROP TABLE shared_budget");
  exec("CREATE TABLE shared_budget (profile_id TEXT, date TEXT, others_used REAL, others_bonus REAL, day_adjust REAL)");
  LogCapture out;
  EXPECT_FALSE(store_shared_budget(db(), clock_, child_, "2025-03-10", Json::parse(R"({"others": []})"), 120));
  const auto first = at(out.lines(), 0);
  EXPECT_EQ(first.target, "holvanta_lib::supabase::sync");
  EXPECT_TRUE(first.message.starts_with("[Sync] could not store shared budget: ")) << first.message;
}

}  // namespace
