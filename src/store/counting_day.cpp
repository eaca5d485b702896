#include "store/counting_day.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "store/database_lock.hpp"
#include "util/counted_day.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {

// The store's readers take "now" from a clock: this one answers a fixed instant, so that a whole
// computation sees one time.
class WallAt final : public Clock {
 public:
  WallAt(const Clock& base, WallTime at) : base_(base), at_(at) {}
  WallTime wall() const override { return at_; }
  MonoTime monotonic() const override { return base_.monotonic(); }
  WallTime boot_time() const override { return base_.boot_time(); }
  std::chrono::nanoseconds since_boot() const override { return base_.since_boot(); }
  int64_t newest_day_with_use() const override { return base_.newest_day_with_use(); }
  void note_day_with_use(int64_t day) const override { base_.note_day_with_use(day); }

 private:
  const Clock& base_;
  WallTime at_;
};

Result<DayWrite> set_inactive(DailyState& day, std::optional<int32_t>) {
  day.is_active = false;
  return DayWrite::Save;
}

}  // namespace

Result<CountingDay> read_counting_day(Database& db, const Clock& clock, std::string_view profile_id, WallTime at) {
  auto hold = db.lock();  // one consistent read of the figures
  CountingDay out;
  HV_ASSIGN(out.open_log, newest_open_usage_log(db));
  const WallAt fixed(clock, at);
  const std::string day = counted_day(clock, at);
  HV_ASSIGN(std::optional<UpdatedDay> read, read_day(db, fixed, profile_id, day, {.recount = Recount::UsedMinutes}));
  if (!read) return out;
  HV_ASSIGN(int64_t number, timefmt::day_number(day));
  HV_ASSIGN(budget::LimitChoice limit, limit_on_weekday(db, profile_id, timefmt::weekday_of_day_number(number)));
  out.day = std::move(read->day);
  out.limit = limit.minutes;
  return out;
}

Result<DayRollOver> roll_over_day(Database& db, const Clock& clock, std::string_view profile_id, WallTime now,
                                  std::string_view running_day) {
  return db.transaction([&](sql::Connection& conn) -> Result<DayRollOver> {
    DayRollOver out;
    const WallAt at(clock, now);
    const std::string today = counted_day(clock, now);
    const WallTime today_start = timefmt::start_of_local_day(now);

    HV_ASSIGN(std::optional<UsageLog> open, newest_open_usage_log(db));
    std::optional<WallTime> cut_at;
    if (open && open->profile_id == profile_id && open->date < today) {
      HV_ASSIGN(WallTime start, timefmt::parse_rfc3339(open->start_time));
      cut_at = std::max(start, today_start);
      HV_CHECK(close_open_usage_log(db, *cut_at));
      out.log_cut = true;
    }

    HV_ASSIGN(std::vector<std::string> earlier,
              conn.query_all<std::string>(
                  "SELECT date FROM daily_state_new WHERE profile_id = ?1 AND is_active = 1 AND date < ?2 "
                  "ORDER BY date",
                  sql::first_text, profile_id, today));
    bool carry = false;
    for (const auto& date : earlier) {
      HV_ASSIGN(std::optional<UpdatedDay> day, update_day(db, at, profile_id, date, {}, set_inactive));
      if (!day) continue;
      out.rolled_up = true;
      carry = carry || date == running_day;
    }
    if (!carry) return out;

    HV_CHECK(update_day(db, at, profile_id, today, {.create = true, .recount = Recount::Nothing},
                        [](DailyState& day, std::optional<int32_t>) {
                          day.is_active = true;
                          return DayWrite::Save;
                        }));
    if (cut_at) HV_CHECK(insert_usage_log(db, clock, profile_id, today, timefmt::to_rfc3339_local(*cut_at)));
    out.carried = true;
    return out;
  });
}

}  // namespace holvanta
