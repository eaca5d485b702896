// The arithmetic of a child's daily time budget, apart from the store and the clock.
//
// All minutes are real numbers; daily limits are whole minutes converted where they enter a
// formula. Nothing here rounds. The functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace holvanta::budget {

// The figures of one day that the remaining minutes are derived from.
struct DayFigures {
  double day_adjust = 0;      // the backend's adjustment of the day
  double manual_minutes = 0;  // the parent's manual adjustment
  double extra_minutes = 0;   // granted on top of the limit (negative after a reduction)
  double others_bonus = 0;    // granted today on the child's other devices
  double others_used = 0;     // used today on the child's other devices
  double used_minutes = 0;    // counted on this device
};

// The remaining minutes themselves come from the store's `remaining_minutes_formula`.

// The budget before this device's use: the remaining-minutes formula without `used_minutes` and
// unclamped.
double granted_minutes(const DayFigures& day, int32_t limit);

struct ScheduleDay {
  int32_t day_of_week = 0;  // 0 = Sunday .. 6
  int32_t limit_minutes = 0;
  bool enabled = false;
};

// Today's limit: the first enabled schedule entry of `weekday` when the weekly schedule is on,
// else the daily limit. `from_schedule` tells which one applied.
struct LimitChoice {
  int32_t minutes = 0;
  bool from_schedule = false;
};
LimitChoice effective_limit(int32_t daily_limit, bool use_weekly_schedule,
                            std::span<const ScheduleDay> schedule, int weekday);

// A manual adjustment made against `manual_limit` lasts while today's limit stays within half a
// minute of it.
bool manual_adjustment_holds(std::optional<double> manual_limit, int32_t limit);

// The manual minutes that make the remaining minutes equal `target` now and keep that true as
// time is used: (used + target) + (manual - (granted before use)).
double manual_minutes_for_target(const DayFigures& day, int32_t limit, int32_t target);

// reduce_time: the extra minutes drop by `minutes` (they may go negative so the reduction
// survives recomputation) and the remaining minutes by as much, never below 0.
struct Reduction {
  double extra_minutes = 0;
  double remaining_minutes = 0;
};
Reduction reduce(double extra_minutes, double remaining_minutes, int32_t minutes);

}  // namespace holvanta::budget
