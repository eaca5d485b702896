#include "util/budget.hpp"

#include <cmath>

namespace holvanta::budget {

bool manual_adjustment_holds(std::optional<double> manual_limit, double limit) {
  if (!manual_limit) return false;
  // A NaN stored limit compares false and so drops the adjustment.
  return std::fabs(*manual_limit - limit) < 0.5;
}

Reduction reduce(double extra_minutes, double remaining, int32_t minutes) {
  const double m = static_cast<double>(minutes);
  const double left = remaining - m;
  return {extra_minutes - m, left > 0 ? left : 0.0};  // NaN compares false
}

}  // namespace holvanta::budget
