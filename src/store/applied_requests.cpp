#include "store/applied_requests.hpp"

#include <chrono>

#include "store/database_lock.hpp"
#include "util/counted_day.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

Result<bool> is_request_applied(Database& db, std::string_view supabase_id) {
  auto hold = db.lock();
  HV_ASSIGN(std::optional<int64_t> row, hold->query_optional<int64_t>("SELECT 1 FROM applied_requests WHERE id = ?1",
                                                                      sql::first_int64, supabase_id));
  return row.has_value();
}

Result<bool> apply_approved_request(Database& db, const Clock& clock, std::string_view supabase_id,
                                    std::string_view profile_id, const std::function<Status(DailyState&)>& change) {
  WallTime now = clock.wall();
  return db.transaction([&](sql::Connection& c) -> Result<bool> {
    HV_ASSIGN(int64_t inserted, c.execute("INSERT OR IGNORE INTO applied_requests (id, applied_at) VALUES (?1, ?2)",
                                          supabase_id, timefmt::to_rfc3339_local(now)));
    if (inserted == 0) return false;  // applied before
    HV_CHECK(update_day(db, clock, profile_id, counted_today(clock), {.create = true, .recount = Recount::Nothing},
                        [&](DailyState& day, std::optional<int32_t>) -> Result<DayWrite> {
                          HV_CHECK(change(day));
                          return DayWrite::Save;
                        }));
    // applied_at is local RFC 3339 text; compare instants, not text, so a change of offset (travel,
    // daylight saving) does not keep or drop records early.
    std::string cutoff = timefmt::to_sqlite_utc(now - std::chrono::seconds(kAppliedRequestKeepSeconds));
    HV_CHECK(c.execute("DELETE FROM applied_requests WHERE datetime(applied_at) < ?1", cutoff));
    return true;
  });
}

}  // namespace holvanta
