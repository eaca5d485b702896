// The day the usage timer counts in, as the session guard follows it: the figures behind the end
// of an expired day, and the turn of the day at midnight.
//
// - `read_counting_day`: in one hold, the newest open usage log (of any profile) and the
//   profile's day counted in at `at`, with its used minutes counted up to `at` and the limit of its
//   weekday (read without the "[DB] Effective limit" line: this is read every time the store
//   changes). No day when the profile has no row for that day.
// - `roll_over_day`: brings the profile's days up to date with `now`'s local date. A usage log of
//   the profile open from an earlier day is cut at the start of today (the day's first instant
//   when local midnight does not exist; its own start when that is later), and every earlier day
//   of the profile still marked active is rolled up (`update_day`): used minutes from its logs,
//   remaining minutes by the formula with that day's own limit, not active. When the day that was
//   active is `running_day` (the day the caller last saw counting), the timer goes on into today:
//   today's row (created from the effective limit when missing) is marked active and, when a log
//   was cut, a log of today opens at the same instant. A log dated after today (the clock was set
//   back across midnight) is left alone. One transaction: a failure leaves the store as it was.
// Errors are the store's. Thread-safe (the database lock).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "store/daily_state.hpp"
#include "store/database.hpp"
#include "store/usage_logs.hpp"
#include "util/clock.hpp"

namespace holvanta {

struct CountingDay {
  std::optional<UsageLog> open_log;  // the newest open usage log, of any profile
  std::optional<DailyState> day;     // used minutes counted up to the instant read
  int32_t limit = 0;                 // the day's limit, when there is a day
};
Result<CountingDay> read_counting_day(Database& db, const Clock& clock, std::string_view profile_id, WallTime at);

struct DayRollOver {
  bool rolled_up = false;  // an earlier day was closed
  bool log_cut = false;    // its open usage log was cut at the start of today
  bool carried = false;    // the timer goes on into today
};
Result<DayRollOver> roll_over_day(Database& db, const Clock& clock, std::string_view profile_id, WallTime now,
                                  std::string_view running_day);

}  // namespace holvanta
