// The day the program counts a child's use in: the local date of the wall clock, but never a day
// older than the newest day on which use was counted. A clock set back, or a system zone moved
// west, would otherwise open an older day again, and with it that day's allowance: a fresh one, or
// what was left of yesterday's. (A day is a local "%Y-%m-%d" date; the zone is the system's, see
// shell/desktop/start_environment.hpp.)
//
// The clock carries the newest day with use (Clock::newest_day_with_use): start-up reads it from
// the store's usage logs, and each usage log the program opens raises it. Reading the counted day
// is one local-time conversion and an atomic load: cheap enough for every tick.
#pragma once

#include <string>
#include <string_view>

#include "util/clock.hpp"

namespace holvanta {

// The day counted in at `t` (the present, or an instant close to it).
std::string counted_day(const Clock& clock, WallTime t);
inline std::string counted_today(const Clock& clock) { return counted_day(clock, clock.wall()); }
// 0 = Sunday .. 6 = Saturday of the day counted in now: the weekday whose limit applies.
int counted_weekday(const Clock& clock);

// Use was counted on `date`: the counted day never goes back before it. Not a date: ignored.
void note_day_with_use(const Clock& clock, std::string_view date);

}  // namespace holvanta
