#include "util/timefmt.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/scoped_env.hpp"
#include "util/counted_day.hpp"

using namespace holvanta;
using namespace std::chrono;

namespace {

WallTime utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days{year{y} / month{mo} / day{d}} + hours(h) + minutes(mi) + seconds(s);
}

TEST(Rfc3339, FormatsFractionsInGroupsOfThreeOnlyWhenNotZero) {
  WallTime t = utc(2026, 3, 1, 10, 20, 30);
  struct Case {
    nanoseconds extra;
    int offset;
    const char* want;
  } cases[] = {
      {0ns, 0, "2026-03-01T10:20:30+00:00"},
      {0ns, 3 * 3600, "2026-03-01T13:20:30+03:00"},
      {0ns, -(5 * 3600 + 30 * 60), "2026-03-01T04:50:30-05:30"},
      {120ms, 0, "2026-03-01T10:20:30.120+00:00"},
      {120500us, 0, "2026-03-01T10:20:30.120500+00:00"},
      {123456789ns, 0, "2026-03-01T10:20:30.123456789+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timefmt::to_rfc3339(t + duration_cast<WallTime::duration>(c.extra), c.offset), c.want);
  }
  EXPECT_EQ(timefmt::to_rfc3339_z(t), "2026-03-01T10:20:30Z");
  EXPECT_EQ(timefmt::to_rfc3339_z(t + 250ms), "2026-03-01T10:20:30.250Z");
}

TEST(Rfc3339, ParsesAnyOffsetAndRejectsMalformedText) {
  WallTime t = utc(2026, 3, 1, 10, 20, 30);
  EXPECT_EQ(*timefmt::parse_rfc3339("2026-03-01T10:20:30Z"), t);
  EXPECT_EQ(*timefmt::parse_rfc3339("2026-03-01T13:20:30+03:00"), t);
  EXPECT_EQ(*timefmt::parse_rfc3339("2026-03-01 04:50:30-05:30"), t);
  EXPECT_EQ(*timefmt::parse_rfc3339("2026-03-01T10:20:30.5+00:00"), t + 500ms);
  for (const char* bad : {"", "2026-03-01", "2026-03-01T10:20:30", "2026-02-30T10:20:30Z", "2026-03-01T25:00:00Z",
                          "2026-03-01T10:20:30+0300", "2026-03-01T10:20:30.Z", "2026-03-01T10:20:30Zjunk"}) {
    EXPECT_FALSE(timefmt::parse_rfc3339(bad).has_value()) << bad;
  }
}

TEST(Rfc3339, OffsetIsReadFromTheTextsEndAndIsZeroWhenThereIsNone) {
  struct Case {
    const char* text;
    int want;
  } cases[] = {
      {"2026-03-01T13:20:30+03:00", 3 * 3600},
      {"2026-03-01T04:50:30.5-05:30", -(5 * 3600 + 30 * 60)},
      {"2026-03-01T10:20:30Z", 0},
      {"2026-03-01T10:20:30z", 0},
      {"2026-03-01T10:20:30", 0},
      {"+03:00", 3 * 3600},
      {"03:00", 0},
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(timefmt::rfc3339_offset_seconds(c.text), c.want) << c.text;
}

TEST(Rfc3339, LocalTextRoundTripsThroughParse) {
  holvanta::testing::ScopedTz tz("Europe/Istanbul");
  WallTime t = utc(2026, 7, 4, 21, 59, 59) + 7ms;
  std::string text = timefmt::to_rfc3339_local(t);
  EXPECT_EQ(text, "2026-07-05T00:59:59.007+03:00");
  EXPECT_EQ(*timefmt::parse_rfc3339(text), t);
}

TEST(SqliteUtc, ParsesAndFormatsTheEnginesText) {
  WallTime t = utc(2025, 12, 31, 23, 59, 58);
  EXPECT_EQ(timefmt::to_sqlite_utc(t), "2025-12-31 23:59:58");
  EXPECT_EQ(*timefmt::parse_sqlite_utc("2025-12-31 23:59:58"), t);
  EXPECT_FALSE(timefmt::parse_sqlite_utc("2025-12-31T23:59:58").has_value());
  EXPECT_FALSE(timefmt::parse_sqlite_utc("2025-13-01 00:00:00").has_value());
}

TEST(LocalDay, StartOfDayIsCorrectAcrossDaylightSavingChanges) {
  holvanta::testing::ScopedTz tz("America/New_York");
  // Spring forward: 2026-03-08 has 23 hours; fall back: 2026-11-01 has 25.
  auto mar8 = timefmt::start_of_local_day("2026-03-08");
  auto mar9 = timefmt::start_of_local_day("2026-03-09");
  ASSERT_TRUE(mar8 && mar9);
  EXPECT_EQ(*mar9 - *mar8, hours(23));
  auto nov1 = timefmt::start_of_local_day("2026-11-01");
  auto nov2 = timefmt::start_of_local_day("2026-11-02");
  EXPECT_EQ(*nov2 - *nov1, hours(25));
  EXPECT_EQ(timefmt::to_rfc3339_local(*nov1), "2026-11-01T00:00:00-04:00");
  EXPECT_EQ(timefmt::start_of_local_day(*nov1 + hours(24)), *nov1);
}

TEST(LocalDay, MidnightThatDoesNotExistStartsAtTheFirstRealInstant) {
  holvanta::testing::ScopedTz tz("America/Santiago");
  // Chile moves its clocks from 24:00 to 01:00 on the first Saturday night of September.
  auto start = timefmt::start_of_local_day("2026-09-06");
  ASSERT_TRUE(start);
  EXPECT_EQ(timefmt::local_date(*start), "2026-09-06");
  EXPECT_NE(timefmt::local_date(*start - seconds(1)), "2026-09-06");
}

TEST(LocalDay, DatesAndWeekdays) {
  holvanta::testing::ScopedTz tz("UTC");
  WallTime t = utc(2026, 12, 13, 12, 0, 0);  // a Sunday
  EXPECT_EQ(timefmt::local_date(t), "2026-12-13");
  EXPECT_EQ(timefmt::local_weekday(t), 0);
  EXPECT_EQ(timefmt::add_days("2026-12-31", 1), "2027-01-01");
  EXPECT_EQ(timefmt::add_days("2024-03-01", -1), "2024-02-29");
  EXPECT_FALSE(timefmt::parse_date("2026-1-01").has_value());
  EXPECT_FALSE(timefmt::start_of_local_day("not a date").has_value());
}

// The counted day is the local date, but never before the newest day with use; its weekday is the
// one whose limit applies.
TEST(CountedDay, NeverGoesBackBeforeTheNewestDayWithUse) {
  holvanta::testing::ScopedTz tz("UTC");
  FakeClock clock(utc(2026, 12, 13, 12, 0, 0));  // a Sunday
  EXPECT_EQ(counted_today(clock), "2026-12-13");
  note_day_with_use(clock, "2026-12-11");  // an older day changes nothing
  note_day_with_use(clock, "not a date");
  EXPECT_EQ(counted_today(clock), "2026-12-13");
  note_day_with_use(clock, "2026-12-14");  // used on Monday, then the clock went back a day
  EXPECT_EQ(counted_today(clock), "2026-12-14");
  EXPECT_EQ(counted_weekday(clock), 1);
  note_day_with_use(clock, "2026-12-12");
  EXPECT_EQ(counted_today(clock), "2026-12-14");
  clock.set_wall(utc(2026, 12, 15, 0, 0, 0));  // the calendar passes it
  EXPECT_EQ(counted_today(clock), "2026-12-15");
  EXPECT_EQ(counted_weekday(clock), 2);
  EXPECT_EQ(timefmt::date_of_day_number(*timefmt::day_number("1969-12-31")), "1969-12-31");
}

// A wall time holds 64-bit nanoseconds (about 1678 to 2261): a year outside is refused, not wrapped.
TEST(TimeText, YearsAWallTimeCannotHoldAreRefused) {
  for (const char* date : {"2479-04-22", "9999-12-31", "0001-01-01", "1677-12-31"}) {
    EXPECT_FALSE(timefmt::parse_date(date).has_value()) << date;
    EXPECT_FALSE(timefmt::start_of_local_day(date).has_value()) << date;
    EXPECT_FALSE(timefmt::parse_rfc3339(std::string(date) + "T00:00:00Z").has_value()) << date;
    EXPECT_FALSE(timefmt::parse_sqlite_utc(std::string(date) + " 00:00:00").has_value()) << date;
  }
  EXPECT_EQ(timefmt::to_rfc3339_z(*timefmt::parse_rfc3339("2261-12-31T23:59:59Z")), "2261-12-31T23:59:59Z");
}

}  // namespace
