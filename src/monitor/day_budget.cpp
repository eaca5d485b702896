#include "monitor/day_budget.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "monitor/tick_time.hpp"
#include "store/daily_state.hpp"
#include "store/usage_logs.hpp"
#include "util/budget.hpp"
#include "util/counted_day.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {

// The store's readers take "now" from a clock: this one answers a fixed instant, so that a whole
// computation sees one time (and a day that has ended can be read as of its own last instant).
// Read at the present it counts in the base clock's day; read at a past day's last instant, in that
// day.
class WallAt final : public Clock {
 public:
  enum class Day { Present, Past };
  WallAt(const Clock& base, WallTime at, Day day = Day::Present) : base_(base), at_(at), day_(day) {}
  WallTime wall() const override { return at_; }
  MonoTime monotonic() const override { return base_.monotonic(); }
  WallTime boot_time() const override { return base_.boot_time(); }
  std::chrono::nanoseconds since_boot() const override { return base_.since_boot(); }
  int64_t newest_day_with_use() const override { return day_ == Day::Present ? base_.newest_day_with_use() : kNoDay; }
  void note_day_with_use(int64_t day) const override { base_.note_day_with_use(day); }

 private:
  const Clock& base_;
  WallTime at_;
  Day day_;
};

// Beyond this the end of the allowance is not worth an instant: the figures change long before.
constexpr int64_t kFarSeconds = 2 * 24 * 3600;

Result<std::optional<UsageLog>> newest_open_log(Database& db) {
  auto hold = db.lock();
  return hold->query_optional<UsageLog>(
      fmt::format("SELECT {} FROM usage_logs WHERE end_time IS NULL ORDER BY id DESC LIMIT 1", kUsageLogColumns),
      read_usage_log_row);
}

// A day's limit as `effective_daily_limit` chooses it for that day's weekday, without its log line
// (read every time the store changes).
Result<int32_t> quiet_limit(Database& db, std::string_view profile_id, std::string_view date) {
  HV_ASSIGN(int64_t day, timefmt::day_number(date));
  HV_ASSIGN(budget::LimitChoice limit, limit_on_weekday(db, profile_id, timefmt::weekday_of_day_number(day)));
  return limit.minutes;
}

// The minutes left of a day with its used minutes `used`: granted minus used (unclamped; NaN
// counts as nothing left).
Result<double> minutes_left(Database& db, std::string_view profile_id, const DailyState& day, double used) {
  HV_ASSIGN(int32_t limit, quiet_limit(db, profile_id, day.date));
  const double left = budget::granted_minutes(day, limit) - used;
  return std::isnan(left) ? 0.0 : left;
}

}  // namespace

Result<std::optional<WallTime>> allowance_ends_at(Database& db, const Clock& clock, std::string_view profile_id,
                                                  WallTime now) {
  auto hold = db.lock();  // one consistent read of the figures
  const std::string today = counted_day(clock, now);
  HV_ASSIGN(std::optional<UsageLog> open, newest_open_log(db));
  if (!open || open->profile_id != profile_id || open->date != today) return std::optional<WallTime>{};
  HV_ASSIGN(WallTime start, timefmt::parse_rfc3339(open->start_time));
  const WallAt at(clock, now);
  HV_ASSIGN(std::optional<DailyState> day, load_daily_state(db, at, profile_id, today));
  if (!day) return std::optional<WallTime>{};
  HV_ASSIGN(double used, used_minutes_for_day(db, at, profile_id, today));
  HV_ASSIGN(double left, minutes_left(db, profile_id, *day, used));
  // The open log counts whole seconds from its start: find the first whole second of it at which
  // the used minutes, summed the way the store sums them, reach the granted minutes.
  const int64_t counted = std::max<int64_t>(whole_seconds(start, now), 0);
  const double granted = used + left;
  int64_t more =
      left <= 0 ? 0 : static_cast<int64_t>(std::min(std::ceil(left * 60.0), static_cast<double>(kFarSeconds)));
  while (more > 0 && used + static_cast<double>(more - 1) / 60.0 >= granted) --more;
  while (more < kFarSeconds && used + static_cast<double>(more) / 60.0 < granted) ++more;
  return std::optional<WallTime>(start + std::chrono::seconds(counted + more));
}

Result<bool> day_still_expired(Database& db, const Clock& clock, std::string_view profile_id, WallTime now) {
  auto hold = db.lock();
  const std::string today = counted_day(clock, now);
  const WallAt at(clock, now);
  HV_ASSIGN(std::optional<DailyState> day, load_daily_state(db, at, profile_id, today));
  if (!day || day->is_active) return false;
  HV_ASSIGN(double used, used_minutes_for_day(db, at, profile_id, today));
  HV_ASSIGN(double left, minutes_left(db, profile_id, *day, used));
  return left <= 0;
}

Result<DayRollOver> roll_over_day(Database& db, const Clock& clock, std::string_view profile_id, WallTime now,
                                  std::string_view running_day) {
  return db.transaction([&](sql::Connection& conn) -> Result<DayRollOver> {
    DayRollOver out;
    const std::string today = counted_day(clock, now);
    const WallTime today_start = timefmt::start_of_local_day(now);

    HV_ASSIGN(std::optional<UsageLog> open, newest_open_log(db));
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
      // The day as of its own last instant: its limit is that weekday's.
      HV_ASSIGN(WallTime next_start, timefmt::start_of_local_day(timefmt::add_days(date, 1)));
      const WallAt at(clock, next_start - std::chrono::seconds(1), WallAt::Day::Past);
      HV_ASSIGN(std::optional<DailyState> day, load_daily_state(db, at, profile_id, date));
      if (!day) continue;
      HV_ASSIGN(day->used_minutes, used_minutes_for_day(db, at, profile_id, date));
      HV_ASSIGN(int32_t limit, quiet_limit(db, profile_id, date));
      day->remaining_minutes = budget::remaining_minutes(*day, static_cast<double>(limit));
      day->is_active = false;
      HV_CHECK(save_daily_state(db, profile_id, *day));
      out.rolled_up = true;
      carry = carry || date == running_day;
    }
    if (!carry) return out;

    const WallAt at(clock, now);
    HV_ASSIGN(DailyState day, today_daily_state(db, at, profile_id));
    day.is_active = true;
    HV_CHECK(save_daily_state(db, profile_id, day));
    if (cut_at) HV_CHECK(insert_usage_log(db, clock, profile_id, today, timefmt::to_rfc3339_local(*cut_at)));
    out.carried = true;
    return out;
  });
}

}  // namespace holvanta
