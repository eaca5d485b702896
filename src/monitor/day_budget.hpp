// Where today's allowance stands while the usage timer counts: the session guard's end of an
// expired day, computed from the store's figures (`read_counting_day`, store/counting_day.hpp).
//
// - `allowance_ends_at`: while a usage log of the profile dated today is open, the instant at which
//   the day's used minutes (closed logs, plus the open one in whole seconds, as
//   `used_minutes_for_day` counts them) reach its granted minutes (the remaining-minutes formula
//   before use: adjustment, limit, manual, extra and the other devices' figures). It stays valid
//   until something is written to the store. None when no such log is open or today has no row.
// - `day_still_expired`: today's row of the profile exists, is not active, and leaves nothing.
// Errors are the store's. Thread-safe (the database lock).
#pragma once

#include <optional>
#include <string_view>

#include "store/database.hpp"
#include "util/clock.hpp"

namespace holvanta {

Result<std::optional<WallTime>> allowance_ends_at(Database& db, const Clock& clock, std::string_view profile_id,
                                                  WallTime now);

Result<bool> day_still_expired(Database& db, const Clock& clock, std::string_view profile_id, WallTime now);

}  // namespace holvanta
