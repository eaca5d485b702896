#include "monitor/eye_break.hpp"
#include "monitor/off_timer.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "unit/store/store_fixture.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;
using testing::at;

TEST(EyeBreak, CountsAtMostTwoSecondsATickAndRestartsAfterTwentySecondsWithoutCounting) {
  struct Step {
    bool counting;
    int64_t elapsed;
    int repeat;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int64_t active;
    int reminders;
  } cases[] = {
      {"twenty minutes of one-second ticks", {{true, 1, 1200}}, 0, 1},
      {"one tick short", {{true, 1, 1199}}, 1199, 0},
      {"a ten-second tick adds two", {{true, 1, 10}, {true, 10, 1}}, 12, 0},
      {"a 15 s lock keeps the progress", {{true, 1, 100}, {false, 1, 15}, {true, 1, 1}}, 101, 0},
      {"a 20 s lock restarts", {{true, 1, 100}, {false, 1, 20}, {true, 1, 1}}, 1, 0},
      {"a sleep restarts", {{true, 1, 100}, {false, 2400, 1}}, 0, 0},
      {"a backward tick is no time", {{true, 1, 5}, {false, -50, 1}}, 5, 0},
  };
  for (const auto& c : cases) {
    int64_t active = 0;
    int64_t idle = 0;
    int reminders = 0;
    for (const auto& s : c.steps) {
      for (int i = 0; i < s.repeat; ++i) reminders += eye_break_step(active, idle, {s.counting, s.elapsed}) ? 1 : 0;
    }
    EXPECT_EQ(active, c.active) << c.name;
    EXPECT_EQ(reminders, c.reminders) << c.name;
  }
}

OffTimerLog segment(int64_t id, const char* profile, const char* date) {
  return {id, profile, date, "2025-03-01T23:00:00+03:00"};
}

TEST(OffTimerPlan, ClosesSplitsAndOpensAsTheTickRequires) {
  using Kind = OffTimerAction::Kind;
  testing::ScopedTz tz("Europe/Istanbul");
  const WallTime now = at("2025-03-02T00:00:01+03:00");
  const WallTime previous = now - 1s;
  const WallTime midnight = at("2025-03-02T00:00:00+03:00");
  struct Case {
    const char* name;
    std::optional<OffTimerLog> open;
    std::optional<std::string> profile;
    bool blocked;
    bool is_break;
    std::vector<OffTimerAction> actions;
  } cases[] = {
      {"logged in, nothing open", std::nullopt, "p1", false, false, {{Kind::Open, 0, "p1", now}}},
      {"blocked, nothing open", std::nullopt, "p1", true, false, {}},
      {"goes on", segment(7, "p1", "2025-03-02"), "p1", false, false, {}},
      {"blocked ends it now", segment(7, "p1", "2025-03-02"), "p1", true, false, {{Kind::Close, 7, "", now}}},
      {"no profile ends it", segment(7, "p1", "2025-03-02"), std::nullopt, true, false, {{Kind::Close, 7, "", now}}},
      {"another profile takes over",
       segment(7, "p1", "2025-03-02"),
       "p2",
       false,
       false,
       {{Kind::Close, 7, "", now}, {Kind::Open, 0, "p2", now}}},
      {"midnight splits at the start of the day",
       segment(7, "p1", "2025-03-01"),
       "p1",
       false,
       false,
       {{Kind::Close, 7, "", midnight}, {Kind::Open, 0, "p1", midnight}}},
      {"a break ends it at the previous tick",
       segment(7, "p1", "2025-03-02"),
       "p1",
       false,
       true,
       {{Kind::Close, 7, "", previous}, {Kind::Open, 0, "p1", now}}},
  };
  for (const auto& c : cases) {
    OffTimerPlanInput in{c.open, c.profile, c.blocked, c.is_break, now, previous, "2025-03-02", midnight};
    EXPECT_EQ(plan_off_timer(in), c.actions) << c.name;
  }
}

class OffTimerStepTest : public testing::StoreTest {
 protected:
  std::vector<std::string> segments() {
    auto hold = db().lock();
    auto stmt = hold->prepare_bound("SELECT date, start_time, COALESCE(end_time, '') FROM off_timer_logs ORDER BY id");
    std::vector<std::string> out;
    while (auto row = stmt->step()) {
      if (!*row) break;
      out.push_back(*stmt->text(0) + " " + *stmt->text(1) + ".." + *stmt->text(2));
    }
    return out;
  }
  void tick(WallTime previous, WallTime now) { run_off_timer_step(db(), {child_, false, false, now, previous}); }
};

TEST_F(OffTimerStepTest, ASegmentOpenAtMidnightEndsThereAndTheNewDayStartsAtTheSameInstant) {
  tick(at("2025-03-01T23:59:57+03:00"), at("2025-03-01T23:59:58+03:00"));
  tick(at("2025-03-01T23:59:58+03:00"), at("2025-03-02T00:00:01+03:00"));
  EXPECT_EQ(segments(), (std::vector<std::string>{
                            "2025-03-01 2025-03-01T23:59:58+03:00..2025-03-02T00:00:00+03:00",
                            "2025-03-02 2025-03-02T00:00:00+03:00..",
                        }));
}

TEST_F(OffTimerStepTest, AClockSetBackAcrossMidnightBooksNoPhantomDay) {
  // A second back, within the slack that is not a clock change: the segment of the new day began
  // after the start of the day the clock now shows.
  tick(at("2025-03-01T23:59:59+03:00"), at("2025-03-02T00:00:00.5+03:00"));
  tick(at("2025-03-02T00:00:00.5+03:00"), at("2025-03-01T23:59:59.5+03:00"));
  EXPECT_EQ(segments(), (std::vector<std::string>{
                            "2025-03-02 2025-03-02T00:00:00.500+03:00..2025-03-02T00:00:00.500+03:00",
                            "2025-03-01 2025-03-01T23:59:59.500+03:00..",
                        }));
  EXPECT_EQ(real("SELECT SUM(duration_minutes) FROM off_timer_logs WHERE end_time IS NOT NULL"), 0.0);
}

TEST_F(OffTimerStepTest, OnADayWithoutLocalMidnightTheSplitIsTheDaysFirstInstant) {
  // Clocks went from 00:00 to 01:00 in São Paulo on 4 November 2018.
  testing::ScopedTz tz("America/Sao_Paulo");
  tick(at("2018-11-03T23:59:57-03:00"), at("2018-11-03T23:59:58-03:00"));
  tick(at("2018-11-03T23:59:58-03:00"), at("2018-11-04T01:00:01-02:00"));
  EXPECT_EQ(segments(), (std::vector<std::string>{
                            "2018-11-03 2018-11-03T23:59:58-03:00..2018-11-04T01:00:00-02:00",
                            "2018-11-04 2018-11-04T01:00:00-02:00..",
                        }));
}

TEST_F(OffTimerStepTest, AFailedWriteIsLoggedAndThePlanRunsAfreshNextTick) {
  tick(at("2025-03-10T12:00:00+03:00"), at("2025-03-10T12:00:01+03:00"));
  exec("CREATE TRIGGER injected_failure BEFORE UPDATE ON off_timer_logs BEGIN SELECT RAISE(ABORT, 'injected'); END");
  run_off_timer_step(db(),
                     {"someone-else", false, false, at("2025-03-10T12:00:02+03:00"), at("2025-03-10T12:00:01+03:00")});
  EXPECT_EQ(count("SELECT COUNT(*) FROM off_timer_logs"), 1);  // the open after the failed close is skipped
  exec("DROP TRIGGER injected_failure");
  run_off_timer_step(db(),
                     {"someone-else", false, false, at("2025-03-10T12:00:03+03:00"), at("2025-03-10T12:00:02+03:00")});
  EXPECT_EQ(count("SELECT COUNT(*) FROM off_timer_logs WHERE end_time IS NULL AND profile_id = 'someone-else'"), 1);
}

}  // namespace
}  // namespace holvanta
