#include "monitor/day_budget.hpp"

#include <algorithm>
#include <cmath>

#include "monitor/tick_time.hpp"
#include "store/counting_day.hpp"
#include "util/budget.hpp"
#include "util/counted_day.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {

// Beyond this the end of the allowance is not worth an instant: the figures change long before.
constexpr int64_t kFarSeconds = 2 * 24 * 3600;

// The minutes left of the day: granted minus used (unclamped; NaN counts as nothing left).
double minutes_left(const CountingDay& c) {
  const double left = budget::granted_minutes(*c.day, c.limit) - c.day->used_minutes;
  return std::isnan(left) ? 0.0 : left;
}

}  // namespace

Result<std::optional<WallTime>> allowance_ends_at(Database& db, const Clock& clock, std::string_view profile_id,
                                                  WallTime now) {
  HV_ASSIGN(CountingDay counting, read_counting_day(db, clock, profile_id, now));
  const std::string today = counted_day(clock, now);
  const auto& open = counting.open_log;
  if (!open || open->profile_id != profile_id || open->date != today) return std::optional<WallTime>{};
  HV_ASSIGN(WallTime start, timefmt::parse_rfc3339(open->start_time));
  if (!counting.day) return std::optional<WallTime>{};
  const double used = counting.day->used_minutes;
  const double left = minutes_left(counting);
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
  HV_ASSIGN(CountingDay counting, read_counting_day(db, clock, profile_id, now));
  if (!counting.day || counting.day->is_active) return false;
  return minutes_left(counting) <= 0;
}

}  // namespace holvanta
