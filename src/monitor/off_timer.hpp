// Off-timer segments: use while a child profile is logged in but the usage timer is not counting.
//
// Step 9 of the session guard's tick. The time is *blocked* (not off-timer use) when no profile is
// active, the session is locked, the idle pause is in force, overlay mode is on or a usage log is
// open. The open segment is read from the store on every tick:
// - on a break it ends at the previous tick (a sleep is not use);
// - when blocked or of another profile it ends now;
// - when dated another day and begun before today it ends at the start of today (local midnight;
//   the first instant of the day when midnight does not exist) and a segment of today opens at
//   that same instant; one that did not begin before today (the clock was set back across
//   midnight) ends now, never before its start;
// and unless blocked, continued or split, a segment opens now for the active profile. The actions
// are planned from values (`plan_off_timer`) and carried out in order; the first failure logs
// "[SessionGuard] Off-timer tracking failed: {}" and skips the rest (the next tick plans afresh).
//
// `close_open_off_timer_segment` is the shutdown routine's: it closes the open segment now, logging
// "[OffTimer] Failed to read the open segment: {}" / "[OffTimer] Failed to close the open segment:
// {}". Thread-safe (the database lock per statement).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/database.hpp"
#include "store/usage_logs.hpp"
#include "util/clock.hpp"

namespace holvanta {

struct OffTimerPlanInput {
  std::optional<OffTimerLog> open;
  std::optional<std::string> profile;
  bool blocked = false;
  bool is_break = false;
  WallTime now;
  WallTime previous;
  std::string today;     // local date of `now`
  WallTime today_start;  // first instant of `today`
};

struct OffTimerAction {
  enum class Kind { Close, Open };
  Kind kind = Kind::Close;
  int64_t id = 0;          // Close
  std::string profile_id;  // Open
  WallTime at;

  bool operator==(const OffTimerAction&) const = default;
};

std::vector<OffTimerAction> plan_off_timer(const OffTimerPlanInput& in);

struct OffTimerTick {
  std::optional<std::string> profile;
  bool blocked = false;
  bool is_break = false;
  WallTime now;
  WallTime previous;
};

void run_off_timer_step(Database& db, const OffTimerTick& tick);
void close_open_off_timer_segment(Database& db, const Clock& clock);

}  // namespace holvanta
