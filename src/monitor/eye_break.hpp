// The eye-break counter: every 1200 s of counted use the child is reminded to rest the eyes; a
// stretch of 20 s or more without counting starts the twenty minutes again.
//
// `eye_break_step` is step 8 of the session guard's tick. *counting* is true when a profile is
// active, a usage log is open, the profile's eye-break reminder is on, the session is unlocked,
// overlay mode is off, the idle pause is not in force and the tick is no break (a sleep is time
// without counting). A tick adds at most 2 s of counted use. Answers true when the reminder is due
// (the counter has restarted from 0). Pure.
#pragma once

#include <cstdint>

namespace holvanta {

inline constexpr int64_t kEyeBreakAfterSeconds = 1200;
inline constexpr int64_t kEyeBreakResetSeconds = 20;
inline constexpr int64_t kEyeBreakMaxStep = 2;

struct EyeBreakInput {
  bool counting = false;
  int64_t elapsed = 0;  // seconds since the previous tick on the since-boot clock
};

bool eye_break_step(int64_t& active_seconds, int64_t& idle_seconds, const EyeBreakInput& in);

}  // namespace holvanta
