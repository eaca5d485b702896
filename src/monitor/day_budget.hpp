// Where today's allowance stands while the usage timer counts, and the turn of the day: the store
// reads behind the session guard's end of an expired day and its midnight cut.
//
// - `allowance_ends_at`: while a usage log of the profile dated today is open, the instant at which
//   the day's used minutes (closed logs, plus the open one in whole seconds, as
//   `used_minutes_for_day` counts them) reach its granted minutes (the remaining-minutes formula
//   before use: adjustment, limit, manual, extra and the other devices' figures). It stays valid
//   until something is written to the store. None when no such log is open or today has no row.
// - `day_still_expired`: today's row of the profile exists, is not active, and leaves nothing.
// - `roll_over_day`: brings the profile's days up to date with `now`'s local date. A usage log of
//   the profile open from an earlier day is cut at the start of today (the day's first instant
//   when local midnight does not exist; its own start when that is later), and every earlier day
//   of the profile still marked active is rolled up: used minutes from its logs, remaining minutes
//   by the formula with that day's own limit, not active. When the day that was active is
//   `running_day` (the day the caller last saw counting), the timer goes on into today: today's row
//   (created from the effective limit when missing) is marked active and, when a log was cut, a
//   log of today opens at the same instant. A log dated after today (the clock was set back across
//   midnight) is left alone. One transaction: a failure leaves the store as it was.
// Errors are the store's. Thread-safe (the database lock).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/database.hpp"
#include "util/clock.hpp"

namespace holvanta {

Result<std::optional<WallTime>> allowance_ends_at(Database& db, const Clock& clock, std::string_view profile_id,
                                                  WallTime now);

Result<bool> day_still_expired(Database& db, const Clock& clock, std::string_view profile_id, WallTime now);

struct DayRollOver {
  bool rolled_up = false;  // an earlier day was closed
  bool log_cut = false;    // its open usage log was cut at the start of today
  bool carried = false;    // the timer goes on into today
};
Result<DayRollOver> roll_over_day(Database& db, const Clock& clock, std::string_view profile_id, WallTime now,
                                  std::string_view running_day);

}  // namespace holvanta
