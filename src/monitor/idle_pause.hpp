// The idle pause: while a profile's idle pause is on and the timer counts, no input for the
// profile's threshold T closes the usage log at the moment the child went idle, and input again
// reopens it. Media playing (a media owner holding a display-sleep assertion, media_owner.hpp)
// keeps the child counted as present; the assertions are read only after S = min(max(T - 6, 0), 20)
// seconds of idle and at most every 3 s.
//
// Idle time grows no faster than the clock: a reading of i seconds at t means no idle time above
// (now - t + i) until the next reading. While that bound stays below S and no pause stands, the step
// could only find the child present, so the idle time is not read (each reading is a round trip to
// the display or the desktop); while paused it is read on every tick, to see input again at once.
//
// `run_idle_step` is step 6 of the session guard's tick (session_guard.hpp), with the profile and
// *blocked* (the session is locked or the tick is a break). A resume that fails leaves the guard's
// `resume_from` set, so the timer gate tries again on the next tick and no use goes uncounted.
//
// `set_idle_paused` swaps the `idle_paused` flag; on a change it emits "idle-pause-changed" with the
// new value, opens the idle indicator (true) or runs its resume hook and closes it (false), and asks
// for the daily-state push.
//
// Runs on the session-guard thread.
#pragma once

#include <chrono>
#include <string>

#include "monitor/session_guard.hpp"

namespace holvanta {

void set_idle_paused(SessionFlags& flags, MonitorEffects& effects, bool paused);
void reset_media_marks(SessionGuardState& state);

void run_idle_step(GuardContext& c, SessionGuardState& s, const std::string& profile, bool blocked, WallTime now,
                   std::chrono::nanoseconds now_boot);

}  // namespace holvanta
