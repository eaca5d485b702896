#include "monitor/usage_timer.hpp"

#include <algorithm>

#include "store/daily_state.hpp"
#include "store/usage_logs.hpp"
#include "util/budget.hpp"
#include "util/counted_day.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

Status suspend_usage_timer(Database& db, const Clock& clock, std::string_view profile_id, WallTime end) {
  return db.transaction([&](sql::Connection&) -> Status {
    HV_ASSIGN(auto closed, close_open_usage_log(db, end));
    if (!closed) return {};
    const std::string today = counted_today(clock);
    HV_ASSIGN(auto row, load_daily_state(db, clock, profile_id, today));
    if (!row) return {};
    DailyState day = std::move(*row);
    HV_ASSIGN(auto used, used_minutes_for_day(db, clock, profile_id, today));
    day.used_minutes = used;
    HV_ASSIGN(auto limit, effective_daily_limit(db, clock, profile_id));
    day.remaining_minutes = budget::remaining_minutes(day, static_cast<double>(limit));
    return save_daily_state(db, profile_id, day);
  });
}

Result<bool> resume_usage_timer(Database& db, const Clock& clock, std::string_view profile_id, WallTime start) {
  return db.transaction([&](sql::Connection&) -> Result<bool> {
    const std::string today = counted_today(clock);
    HV_ASSIGN(auto row, load_daily_state(db, clock, profile_id, today));
    if (!row || !row->is_active) return false;
    HV_ASSIGN(auto open, open_usage_log_id(db));
    if (open) return false;
    // A resume owed from before midnight counts from the start of today, which owns the log.
    start = std::max(start, timefmt::start_of_local_day(clock.wall()));
    HV_CHECK(insert_usage_log(db, clock, profile_id, today, timefmt::to_rfc3339_local(start)));
    return true;
  });
}

}  // namespace holvanta
