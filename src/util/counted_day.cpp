#include "util/counted_day.hpp"

#include <algorithm>

#include "util/timefmt.hpp"

namespace holvanta {
namespace {

int64_t counted_day_number(const Clock& clock, WallTime t) {
  return std::max(timefmt::local_day_number(t), clock.newest_day_with_use());
}

}  // namespace

std::string counted_day(const Clock& clock, WallTime t) {
  return timefmt::date_of_day_number(counted_day_number(clock, t));
}

int counted_weekday(const Clock& clock) {
  return timefmt::weekday_of_day_number(counted_day_number(clock, clock.wall()));
}

void note_day_with_use(const Clock& clock, std::string_view date) {
  if (auto day = timefmt::day_number(date)) clock.note_day_with_use(*day);
}

}  // namespace holvanta
