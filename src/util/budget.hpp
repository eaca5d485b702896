// The arithmetic of a child's daily time budget, apart from the store and the clock.
//
// All minutes are real numbers; daily limits are whole minutes converted where they enter a
// formula. Nothing here rounds. The functions are pure and thread-safe. They read a day's figures
// and a weekly schedule's entries from any record that has their members by name (the store's
// `DailyState` and `WeeklyScheduleEntry`).
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>

namespace holvanta::budget {

template <class Day>
concept HasDayFigures = requires(const Day& d) {
  { d.day_adjust } -> std::convertible_to<double>;      // the backend's adjustment of the day
  { d.manual_minutes } -> std::convertible_to<double>;  // the parent's manual adjustment
  { d.extra_minutes } -> std::convertible_to<double>;   // granted on top of the limit (negative after a reduction)
  { d.others_bonus } -> std::convertible_to<double>;    // granted today on the child's other devices
  { d.others_used } -> std::convertible_to<double>;     // used today on the child's other devices
  { d.used_minutes } -> std::convertible_to<double>;    // counted on this device
};

// The budget before this device's use: ((((day_adjust + limit) + manual) + extra) + others_bonus)
// - others_used, unclamped.
template <HasDayFigures Day>
double granted_minutes(const Day& d, double limit) {
  return ((((d.day_adjust + limit) + d.manual_minutes) + d.extra_minutes) + d.others_bonus) - d.others_used;
}

// The granted minutes less this device's use, never below 0; a NaN difference gives 0.
template <HasDayFigures Day>
double remaining_minutes(const Day& d, double limit) {
  const double v = granted_minutes(d, limit) - d.used_minutes;
  return v > 0.0 ? v : 0.0;  // NaN compares false
}

// A manual adjustment made against `manual_limit` lasts while today's limit stays within half a
// minute of it.
bool manual_adjustment_holds(std::optional<double> manual_limit, double limit);

// The manual minutes that make the remaining minutes equal `target` now and keep that true as
// time is used: (used + target) + (manual - (granted before use)).
template <HasDayFigures Day>
double manual_minutes_for_target(const Day& d, int32_t limit, int32_t target) {
  return (d.used_minutes + static_cast<double>(target)) +
         (d.manual_minutes - granted_minutes(d, static_cast<double>(limit)));
}

// reduce_time: the extra minutes drop by `minutes` (they may go negative so the reduction
// survives recomputation) and the remaining minutes by as much, never below 0.
struct Reduction {
  double extra_minutes = 0;
  double remaining_minutes = 0;
};
Reduction reduce(double extra_minutes, double remaining_minutes, int32_t minutes);

template <class Entry>
concept ScheduleEntry = requires(const Entry& e) {
  { e.day_of_week } -> std::convertible_to<int>;  // 0 = Sunday .. 6
  { e.limit_minutes } -> std::convertible_to<int32_t>;
  { e.enabled } -> std::convertible_to<bool>;
};

// Today's limit: the first enabled schedule entry of `weekday` when the weekly schedule is on,
// else the daily limit. `from_schedule` tells which one applied.
struct LimitChoice {
  int32_t minutes = 0;
  bool from_schedule = false;
};

template <class Schedule>
concept WeeklySchedule = ScheduleEntry<typename Schedule::value_type>;

template <WeeklySchedule Schedule>
LimitChoice effective_limit(int32_t daily_limit, bool use_weekly_schedule, const Schedule& schedule, int weekday) {
  if (use_weekly_schedule) {
    for (const auto& e : schedule) {
      if (e.day_of_week == weekday && e.enabled) return {e.limit_minutes, true};
    }
  }
  return {daily_limit, false};
}

}  // namespace holvanta::budget
