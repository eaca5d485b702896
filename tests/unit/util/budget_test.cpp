#include "util/budget.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace holvanta::budget {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct DayFigures {
  double day_adjust = 0;
  double manual_minutes = 0;
  double extra_minutes = 0;
  double others_bonus = 0;
  double others_used = 0;
  double used_minutes = 0;
};

struct ScheduleDay {
  int32_t day_of_week = 0;
  int32_t limit_minutes = 0;
  bool enabled = false;
};

struct RemainingCase {
  const char* name;
  DayFigures day;
  int32_t limit;
  double expected;
};

TEST(BudgetFormula, RemainingMinutesFromTable) {
  const std::vector<RemainingCase> cases = {
      {"limit only", {}, 120, 120},
      {"two logs of 30 used", {.used_minutes = 60}, 120, 60},
      {"extra minutes count", {.extra_minutes = 15, .used_minutes = 110}, 120, 25},
      {"negative extra after a reduction", {.extra_minutes = -30, .used_minutes = 90}, 120, 0},
      {"manual adjustment", {.manual_minutes = 15, .extra_minutes = 10, .used_minutes = 100}, 120, 45},
      {"day adjustment borrowed", {.day_adjust = -20, .used_minutes = 10}, 60, 30},
      {"other devices share", {.others_bonus = 5, .others_used = 20, .used_minutes = 30}, 120, 75},
      {"overdrawn clamps at zero", {.used_minutes = 200}, 120, 0},
      {"negative limit clamps", {}, -5, 0},
      {"fractions kept", {.extra_minutes = 0.25, .used_minutes = 10.5}, 30, 19.75},
      {"NaN used gives zero", {.used_minutes = kNaN}, 120, 0},
      {"NaN extra gives zero", {.extra_minutes = kNaN}, 120, 0},
      {"negative used grants more", {.used_minutes = -0.5}, 10, 10.5},
      {"infinite use gives zero", {.used_minutes = std::numeric_limits<double>::infinity()}, 120, 0},
      {"every figure counts",
       {.day_adjust = 5,
        .manual_minutes = 10,
        .extra_minutes = 15,
        .others_bonus = 20,
        .others_used = 30,
        .used_minutes = 40},
       120,
       100},
      {"negative day adjustment", {.day_adjust = -30}, 120, 90},
      {"other devices' use clamps at zero", {.others_used = 50, .used_minutes = 100}, 120, 0},
      {"a quarter minute of one", {.used_minutes = 0.25}, 1, 0.75},
      {"NaN manual gives zero", {.manual_minutes = kNaN}, 120, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(remaining_minutes(c.day, c.limit), c.expected) << c.name;
  }
}

TEST(BudgetFormula, NeverNaNNorNegative) {
  for (double v : {kNaN, -1e9, -0.0, 1e9}) {
    const double r = remaining_minutes(DayFigures{.day_adjust = v, .others_used = v}, 60);
    EXPECT_FALSE(std::isnan(r));
    EXPECT_GE(r, 0.0);
  }
}

TEST(BudgetLimit, WeeklyScheduleAndDailyFallback) {
  const std::vector<ScheduleDay> week = {
      {0, 60, false},
      {1, 90, true},
      {1, 30, true},
      {5, 45, true},
  };
  struct Case {
    const char* name;
    bool use_weekly;
    std::vector<ScheduleDay> schedule;
    int weekday;
    LimitChoice expected;
  };
  const std::vector<Case> cases = {
      {"weekly off", false, week, 1, {120, false}},
      {"weekly on, enabled day", true, week, 5, {45, true}},
      {"first enabled entry of the day wins", true, week, 1, {90, true}},
      {"disabled day falls back", true, week, 0, {120, false}},
      {"day without entry falls back", true, week, 3, {120, false}},
      {"empty schedule falls back", true, {}, 2, {120, false}},
      {"zero minutes is a limit", true, {{2, 0, true}}, 2, {0, true}},
  };
  for (const auto& c : cases) {
    const auto got = effective_limit(120, c.use_weekly, c.schedule, c.weekday);
    EXPECT_EQ(got.minutes, c.expected.minutes) << c.name;
    EXPECT_EQ(got.from_schedule, c.expected.from_schedule) << c.name;
  }
}

TEST(BudgetManual, AdjustmentHoldsWithinHalfAMinute) {
  struct Case {
    std::optional<double> manual_limit;
    int32_t limit;
    bool holds;
  };
  const std::vector<Case> cases = {
      {std::nullopt, 120, false}, {120.0, 120, true}, {120.3, 120, true}, {119.6, 120, true},
      {120.5, 120, false},        {90.0, 120, false}, {kNaN, 120, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(manual_adjustment_holds(c.manual_limit, c.limit), c.holds)
        << (c.manual_limit ? *c.manual_limit : -1) << " vs " << c.limit;
  }
}

TEST(BudgetManual, TargetBecomesRemainingAndStaysAsTimeIsUsed) {
  struct Case {
    const char* name;
    DayFigures day;
    int32_t limit;
    int32_t target;
    double manual;
  };
  const std::vector<Case> cases = {
      {"limit 120, used 100, extra 10", {.extra_minutes = 10, .used_minutes = 100}, 120, 45, 15},
      {"replaces an earlier adjustment", {.manual_minutes = 50, .used_minutes = 10}, 60, 5, -45},
      {"other devices and adjustment",
       {.day_adjust = 10, .extra_minutes = 5, .others_bonus = 5, .others_used = 20, .used_minutes = 30},
       120,
       60,
       -30},
      {"zero target", {.used_minutes = 20}, 120, 0, -100},
  };
  for (const auto& c : cases) {
    const double manual = manual_minutes_for_target(c.day, c.limit, c.target);
    EXPECT_DOUBLE_EQ(manual, c.manual) << c.name;
    DayFigures after = c.day;
    after.manual_minutes = manual;
    EXPECT_DOUBLE_EQ(remaining_minutes(after, c.limit), c.target) << c.name;
    after.used_minutes += 1;
    EXPECT_DOUBLE_EQ(remaining_minutes(after, c.limit), std::max(c.target - 1.0, 0.0)) << c.name;
  }
}

TEST(BudgetReduce, ExtraGoesNegativeRemainingClamps) {
  struct Case {
    double extra, remaining;
    int32_t minutes;
    Reduction expected;
  };
  const std::vector<Case> cases = {
      {0, 30, 30, {-30, 0}},
      {0, 30, 10, {-10, 20}},
      {0, 30, 45, {-45, 0}},
      {5, 30, -10, {15, 40}},
  };
  for (const auto& c : cases) {
    const auto r = reduce(c.extra, c.remaining, c.minutes);
    EXPECT_DOUBLE_EQ(r.extra_minutes, c.expected.extra_minutes);
    EXPECT_DOUBLE_EQ(r.remaining_minutes, c.expected.remaining_minutes);
  }
  // The reduction survives recomputation: limit 120, used 90, extra -30 -> 0; extra -10 -> 20.
  EXPECT_DOUBLE_EQ(remaining_minutes(DayFigures{.extra_minutes = -30, .used_minutes = 90}, 120), 0);
  EXPECT_DOUBLE_EQ(remaining_minutes(DayFigures{.extra_minutes = -10, .used_minutes = 90}, 120), 20);
}

}  // namespace
}  // namespace holvanta::budget
