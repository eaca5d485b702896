#include "monitor/eye_break.hpp"

#include <algorithm>

namespace holvanta {

bool eye_break_step(int64_t& active, int64_t& idle, const EyeBreakInput& in) {
  const int64_t step = std::max<int64_t>(in.elapsed, 0);
  if (in.counting) {
    active += std::min(step, kEyeBreakMaxStep);
    idle = 0;
    if (active >= kEyeBreakAfterSeconds) {
      active = 0;
      return true;
    }
    return false;
  }
  idle += step;
  if (idle >= kEyeBreakResetSeconds) active = 0;
  return false;
}

}  // namespace holvanta
