// Text forms of time used by the store, the interface and the backend.
//
// Local time comes from the C library (TZ and /etc/localtime); tests set TZ and call tzset().
// - RFC 3339 text carries a numeric offset ("+03:00", "+00:00" for UTC); fraction digits appear
//   only when not zero, in groups of three (milli, micro, nano).
// - Dates are "%Y-%m-%d"; weekdays are 0 = Sunday to 6.
// - The engine's CURRENT_TIMESTAMP text is "YYYY-MM-DD HH:MM:SS" in UTC.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "util/clock.hpp"
#include "util/error.hpp"

namespace holvanta::timefmt {

// Offset of local time from UTC at instant t, in seconds east of UTC.
int local_offset_seconds(WallTime t);

std::string to_rfc3339(WallTime t, int offset_seconds);
std::string to_rfc3339_local(WallTime t);
std::string to_rfc3339_utc(WallTime t);
// UTC with the letter Z for the offset ("2025-03-01T07:15:30.250Z").
std::string to_rfc3339_z(WallTime t);

// The offset, in seconds east of UTC, that an RFC 3339 text ends with; 0 for "Z" and for a text
// whose end is no offset. Lets a time derived from a text be written in that text's offset.
int rfc3339_offset_seconds(std::string_view text);

// Parses "YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)"; 't' or a blank may stand for 'T', 'z' for 'Z'.
Result<WallTime> parse_rfc3339(std::string_view text);
// Parses the engine's "YYYY-MM-DD HH:MM:SS" UTC text.
Result<WallTime> parse_sqlite_utc(std::string_view text);
// Formats t as the engine's UTC text.
std::string to_sqlite_utc(WallTime t);

std::tm local_tm(WallTime t);
std::tm utc_tm(WallTime t);

// "%Y-%m-%d" of t in local time.
std::string local_date(WallTime t);
// 0 = Sunday .. 6 = Saturday, local time.
int local_weekday(WallTime t);

// Checks a "%Y-%m-%d" text and returns its year, month and day.
struct Ymd {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
};
Result<Ymd> parse_date(std::string_view date);

// The first instant of a local calendar day. Correct across daylight-saving changes: a day whose
// midnight does not exist starts at the first local time that does.
Result<WallTime> start_of_local_day(std::string_view date);
WallTime start_of_local_day(WallTime t);

// Adds days to a "%Y-%m-%d" date (negative to go back).
std::string add_days(std::string_view date, int days);

// A "%Y-%m-%d" date as days since 1970-01-01, and back.
Result<int64_t> day_number(std::string_view date);
std::string date_of_day_number(int64_t day);
// The local date of t as a day number.
int64_t local_day_number(WallTime t);
// 0 = Sunday .. 6 = Saturday of a day number.
int weekday_of_day_number(int64_t day);

}  // namespace holvanta::timefmt
