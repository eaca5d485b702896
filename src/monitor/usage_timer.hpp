// Holding and releasing the usage timer: the session guard's two store operations.
//
// While today's timer is started (the day's record active), a usage log is open and the child's
// time counts. `suspend_usage_timer` closes the open log (of any profile) at `end`, never before its
// start, and rewrites the profile's today with used and remaining minutes recomputed; the day stays
// active: the timer is held, not stopped. No open log: nothing is written. `resume_usage_timer`
// opens a log at `start` when today's timer is started and no log is open; true when it opened one.
//
// Each runs in one transaction: a failure leaves the store as it was, so the caller can simply try
// again. Errors are the store's. Thread-safe (the database lock).
#pragma once

#include <string_view>

#include "store/database.hpp"
#include "util/clock.hpp"

namespace holvanta {

Status suspend_usage_timer(Database& db, const Clock& clock, std::string_view profile_id, WallTime end);
Result<bool> resume_usage_timer(Database& db, const Clock& clock, std::string_view profile_id, WallTime start);

}  // namespace holvanta
