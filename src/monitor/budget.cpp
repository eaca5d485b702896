#include "monitor/budget.hpp"

#include <cmath>

namespace holvanta::budget {

namespace {

// max(x, 0) that treats NaN as the smaller operand.
double at_least_zero(double x) { return x > 0 ? x : 0.0; }

}  // namespace

double granted_minutes(const DayFigures& d, int32_t limit) {
  return ((((d.day_adjust + static_cast<double>(limit)) + d.manual_minutes) + d.extra_minutes) +
          d.others_bonus) -
         d.others_used;
}

LimitChoice effective_limit(int32_t daily_limit, bool use_weekly_schedule,
                            std::span<const ScheduleDay> schedule, int weekday) {
  if (use_weekly_schedule) {
    for (const auto& e : schedule) {
      if (e.day_of_week == weekday && e.enabled) return {e.limit_minutes, true};
    }
  }
  return {daily_limit, false};
}

bool manual_adjustment_holds(std::optional<double> manual_limit, int32_t limit) {
  if (!manual_limit) return false;
  // A NaN stored limit compares false and so drops the adjustment.
  return std::fabs(*manual_limit - static_cast<double>(limit)) < 0.5;
}

double manual_minutes_for_target(const DayFigures& d, int32_t limit, int32_t target) {
  return (d.used_minutes + static_cast<double>(target)) + (d.manual_minutes - granted_minutes(d, limit));
}

Reduction reduce(double extra_minutes, double remaining, int32_t minutes) {
  const double m = static_cast<double>(minutes);
  return {extra_minutes - m, at_least_zero(remaining - m)};
}

}  // namespace holvanta::budget
