#include "util/timefmt.hpp"

#include <fmt/core.h>

#include <cctype>
#include <charconv>
#include <chrono>

namespace holvanta::timefmt {
namespace {

using namespace std::chrono;

std::time_t to_time_t_floor(WallTime t) {
  return static_cast<std::time_t>(floor<seconds>(t.time_since_epoch()).count());
}

bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// A wall time counts nanoseconds in 64 bits: years outside these do not fit and are refused as input.
constexpr int kMinYear = 1678;
constexpr int kMaxYear = 2261;

bool valid_ymd(int y, int m, int d) {
  return y >= kMinYear && y <= kMaxYear && m >= 1 && m <= 12 && d >= 1 &&
         year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}.ok();
}

long long days_from_civil(int y, unsigned m, unsigned d) {
  return sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count();
}

}  // namespace

int local_offset_seconds(WallTime t) {
  std::tm tm = local_tm(t);
  return static_cast<int>(tm.tm_gmtoff);
}

std::string to_rfc3339(WallTime t, int offset_seconds) {
  auto secs = floor<seconds>(t);
  auto nanos = duration_cast<nanoseconds>(t - secs).count();
  std::time_t shifted = static_cast<std::time_t>(secs.time_since_epoch().count()) + offset_seconds;
  std::tm tm{};
  gmtime_r(&shifted, &tm);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                                tm.tm_hour, tm.tm_min, tm.tm_sec);
  if (nanos != 0) {
    if (nanos % 1000000 == 0) {
      out += fmt::format(".{:03}", nanos / 1000000);
    } else if (nanos % 1000 == 0) {
      out += fmt::format(".{:06}", nanos / 1000);
    } else {
      out += fmt::format(".{:09}", nanos);
    }
  }
  int off = offset_seconds;
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  out += fmt::format("{}{:02}:{:02}", sign, off / 3600, (off % 3600) / 60);
  return out;
}

int rfc3339_offset_seconds(std::string_view text) {
  if (text.size() < 6 || text.back() == 'Z' || text.back() == 'z') return 0;
  const std::string_view tail = text.substr(text.size() - 6);
  if ((tail[0] != '+' && tail[0] != '-') || tail[3] != ':') return 0;
  auto digit = [&](size_t i) { return tail[i] - '0'; };
  const int seconds = (digit(1) * 10 + digit(2)) * 3600 + (digit(4) * 10 + digit(5)) * 60;
  return tail[0] == '-' ? -seconds : seconds;
}

std::string to_rfc3339_local(WallTime t) { return to_rfc3339(t, local_offset_seconds(t)); }

std::string to_rfc3339_utc(WallTime t) { return to_rfc3339(t, 0); }

std::string to_rfc3339_z(WallTime t) {
  std::string out = to_rfc3339(t, 0);
  out.replace(out.size() - 6, 6, "Z");
  return out;
}

Result<WallTime> parse_rfc3339(std::string_view s) {
  auto bad = [&] { return fail(fmt::format("invalid RFC 3339 date-time: {}", s), ErrorKind::Parse); };
  int Y, M, D, h, m, sec;
  if (s.size() < 20 || !digits(s, 0, 4, Y) || s[4] != '-' || !digits(s, 5, 2, M) || s[7] != '-' ||
      !digits(s, 8, 2, D) || !(s[10] == 'T' || s[10] == 't' || s[10] == ' ') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, m) || s[16] != ':' || !digits(s, 17, 2, sec)) {
    return bad();
  }
  if (!valid_ymd(Y, M, D) || h > 23 || m > 59 || sec > 60) return bad();
  size_t pos = 19;
  long long nanos = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    int ndig = 0;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
      if (ndig < 9) {
        nanos = nanos * 10 + (s[pos] - '0');
        ++ndig;
      }
      ++pos;
    }
    if (pos == start) return bad();
    for (; ndig < 9; ++ndig) nanos *= 10;
  }
  if (pos >= s.size()) return bad();
  int offset = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om) ||
        oh > 23 || om > 59) {
      return bad();
    }
    offset = (oh * 3600 + om * 60) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return bad();
  }
  if (pos != s.size()) return bad();
  if (sec == 60) sec = 59;  // a leap second reads as the second before it
  long long total = days_from_civil(Y, static_cast<unsigned>(M), static_cast<unsigned>(D)) * 86400LL + h * 3600LL +
                    m * 60LL + sec - offset;
  return WallTime{} + seconds(total) + duration_cast<WallTime::duration>(nanoseconds(nanos));
}

Result<WallTime> parse_sqlite_utc(std::string_view s) {
  int Y, M, D, h, m, sec;
  if (s.size() != 19 || !digits(s, 0, 4, Y) || s[4] != '-' || !digits(s, 5, 2, M) || s[7] != '-' ||
      !digits(s, 8, 2, D) || s[10] != ' ' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, m) ||
      s[16] != ':' || !digits(s, 17, 2, sec) || !valid_ymd(Y, M, D) || h > 23 || m > 59 || sec > 59) {
    return fail(fmt::format("invalid date-time: {}", s), ErrorKind::Parse);
  }
  long long total =
      days_from_civil(Y, static_cast<unsigned>(M), static_cast<unsigned>(D)) * 86400LL + h * 3600LL + m * 60LL + sec;
  return WallTime{} + seconds(total);
}

std::string to_sqlite_utc(WallTime t) {
  std::tm tm = utc_tm(t);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                     tm.tm_min, tm.tm_sec);
}

std::tm local_tm(WallTime t) {
  std::time_t tt = to_time_t_floor(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

std::tm utc_tm(WallTime t) {
  std::time_t tt = to_time_t_floor(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return tm;
}

std::string local_date(WallTime t) {
  std::tm tm = local_tm(t);
  return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

int local_weekday(WallTime t) { return local_tm(t).tm_wday; }

Result<Ymd> parse_date(std::string_view s) {
  int Y, M, D;
  if (s.size() != 10 || !digits(s, 0, 4, Y) || s[4] != '-' || !digits(s, 5, 2, M) || s[7] != '-' ||
      !digits(s, 8, 2, D) || !valid_ymd(Y, M, D)) {
    return fail(fmt::format("invalid date: {}", s), ErrorKind::Parse);
  }
  return Ymd{Y, static_cast<unsigned>(M), static_cast<unsigned>(D)};
}

Result<WallTime> start_of_local_day(std::string_view date) {
  HV_ASSIGN(auto ymd, parse_date(date));
  // Try each hour from midnight on: the first one that exists locally on that date is the start.
  for (int hour = 0; hour < 24; ++hour) {
    std::tm tm{};
    tm.tm_year = ymd.year - 1900;
    tm.tm_mon = static_cast<int>(ymd.month) - 1;
    tm.tm_mday = static_cast<int>(ymd.day);
    tm.tm_hour = hour;
    tm.tm_isdst = -1;
    std::time_t tt = mktime(&tm);
    if (tt == static_cast<std::time_t>(-1)) continue;
    WallTime candidate = WallTime{} + seconds(tt);
    if (local_date(candidate) != date) continue;
    // A skipped hour is normalised forward; step back to the earliest instant of the same date.
    std::tm back = local_tm(candidate);
    WallTime start = candidate - seconds(back.tm_hour * 3600 + back.tm_min * 60 + back.tm_sec);
    if (local_date(start) != date) start = candidate - seconds(back.tm_min * 60 + back.tm_sec);
    return start;
  }
  return fail(fmt::format("no local start for date {}", date), ErrorKind::Parse);
}

WallTime start_of_local_day(WallTime t) {
  auto start = start_of_local_day(local_date(t));
  return start ? *start : t;
}

std::string add_days(std::string_view date, int n) {
  auto ymd = parse_date(date);
  if (!ymd) return std::string(date);
  sys_days d = sys_days{year{ymd->year} / month{ymd->month} / day{ymd->day}} + days{n};
  year_month_day r{d};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(r.year()), static_cast<unsigned>(r.month()),
                     static_cast<unsigned>(r.day()));
}

Result<int64_t> day_number(std::string_view date) {
  HV_ASSIGN(auto ymd, parse_date(date));
  return days_from_civil(ymd.year, ymd.month, ymd.day);
}

std::string date_of_day_number(int64_t n) {
  year_month_day r{sys_days{days{n}}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(r.year()), static_cast<unsigned>(r.month()),
                     static_cast<unsigned>(r.day()));
}

int64_t local_day_number(WallTime t) {
  const std::tm tm = local_tm(t);
  return days_from_civil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
}

int weekday_of_day_number(int64_t n) { return static_cast<int>(weekday{sys_days{days{n}}}.c_encoding()); }

}  // namespace holvanta::timefmt
