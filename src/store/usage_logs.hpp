// Usage logs (`usage_logs`: stretches during which the usage timer counted) and off-timer
// segments (`off_timer_logs`: use while the timer was not running).
//
// A row is open while its end_time is NULL; readers take the newest open row (highest id). Times
// are RFC 3339 local text, dates local "%Y-%m-%d", durations real minutes, never negative.
// Every function takes the database lock for its statements, except `off_timer_minutes_for_day`,
// which runs on a connection the caller already holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"
#include "util/clock.hpp"
#include "util/wire.hpp"

namespace holvanta {

struct UsageLog {
  int64_t id = 0;
  std::optional<std::string> profile_id;
  std::string date;
  std::string start_time;
  std::optional<std::string> end_time;     // absent while open
  std::optional<double> duration_minutes;  // NULL reads as absent
  bool was_force_stopped = false;          // true when the column is not 0

  bool operator==(const UsageLog&) const = default;
};

template <>
struct WireRecord<UsageLog> {
  static constexpr std::string_view name = "UsageLog";
  static constexpr auto fields = std::tuple{
      wire_field("id", &UsageLog::id),
      wire_field("profileId", &UsageLog::profile_id),
      wire_field("date", &UsageLog::date),
      wire_field("startTime", &UsageLog::start_time),
      wire_field("endTime", &UsageLog::end_time),
      wire_field("durationMinutes", &UsageLog::duration_minutes),
      wire_field("wasForceStopped", &UsageLog::was_force_stopped),
  };
};

inline Json usage_log_to_json(const UsageLog& log) { return wire_json(log); }

// The open off-timer segment.
struct OffTimerLog {
  int64_t id = 0;
  std::string profile_id;
  std::string date;
  std::string start_time;

  bool operator==(const OffTimerLog&) const = default;
};

// Usage logs.
Result<std::optional<int64_t>> open_usage_log_id(Database& db);
// None when no row has that id.
Result<std::optional<std::string>> usage_log_start_time(Database& db, int64_t id);
// The start time of the newest open usage log (of any profile); none when no log is open.
Result<std::optional<std::string>> open_usage_log_start(Database& db);
// The newest open usage log, of any profile.
Result<std::optional<UsageLog>> newest_open_usage_log(Database& db);
Result<int64_t> insert_usage_log(Database& db, std::string_view profile_id, std::string_view date,
                                 std::string_view start_time);
// The same, and `date` becomes a day with use for `clock` (util/counted_day.hpp): how the program
// opens a log.
Result<int64_t> insert_usage_log(Database& db, const Clock& clock, std::string_view profile_id, std::string_view date,
                                 std::string_view start_time);
// The newest date of any usage log; none in a store without logs.
Result<std::optional<std::string>> newest_usage_log_date(Database& db);
// Writes the end, the duration and was_force_stopped = 0.
Status end_usage_log(Database& db, int64_t id, std::string_view end_time, double duration_minutes);
Status touch_open_usage_logs(Database& db, std::string_view time_text);
// Maps a row of the seven columns id, profile_id, date, start_time, end_time, duration_minutes,
// was_force_stopped.
Result<UsageLog> read_usage_log_row(const sql::Statement& row);
inline constexpr const char* kUsageLogColumns =
    "id, profile_id, date, start_time, end_time, duration_minutes, was_force_stopped";

// The profile's logs dated from `start_date` to `end_date` (both included), newest start first.
Result<std::vector<UsageLog>> usage_logs_between(Database& db, std::string_view profile_id, std::string_view start_date,
                                                 std::string_view end_date);

// An open usage log as the start-up repair closes it.
struct OpenUsageLog {
  int64_t id = 0;
  std::optional<std::string> profile_id;
  std::string date;
  std::string start_time;
  std::optional<std::string> last_seen_at;
};
// Every open usage log, of any profile.
Result<std::vector<OpenUsageLog>> open_usage_logs(Database& db);

// Upload queue of the sync engine: the profile's closed rows with synced = 0, ascending id, at
// most `limit`.
Result<std::vector<UsageLog>> unsynced_usage_logs(Database& db, std::string_view profile_id, int limit);
Status mark_usage_log_synced(Database& db, int64_t id);
// Sets a row that can never be uploaded (malformed) aside: it leaves the queue for good.
Status set_usage_log_aside(Database& db, int64_t id);

// Off-timer segments.
Result<std::optional<OffTimerLog>> open_off_timer_log(Database& db);
// Every open segment, as the start-up repair closes them.
struct OpenOffTimerLog {
  int64_t id = 0;
  std::string start_time;
  std::optional<std::string> last_seen_at;
};
Result<std::vector<OpenOffTimerLog>> open_off_timer_logs(Database& db);
Result<int64_t> insert_off_timer_log(Database& db, std::string_view profile_id, std::string_view date,
                                     std::string_view start_time);
// Reads the start and writes end, duration and last_seen_at = end under one hold. No row:
// "Query returned no rows", nothing written.
Status close_off_timer_log(Database& db, int64_t id, WallTime at);
Status touch_open_off_timer_logs(Database& db, std::string_view time_text);
// Closed minutes of the day plus the open segment's minutes up to `now`; on the caller's held
// connection. A failed statement is an error; an unparsable start time counts as 0.
Result<double> off_timer_minutes_for_day(sql::Connection& conn, std::string_view profile_id, std::string_view date,
                                         WallTime now);

// Counting, each in one transaction (a failure leaves the store as it was, so the caller can
// simply try again); the day is rewritten by `update_day` (store/daily_state.hpp).
//
// Closes the open usage log (of any profile) now and rewrites the profile's today as not active,
// with used and remaining minutes recomputed. No row for today: nothing more is written.
Status close_active_session(Database& db, const Clock& clock, std::string_view profile_id);
// The same at `at`, for the day of `at` (an end carried out earlier and written only now).
Status close_active_session(Database& db, const Clock& clock, std::string_view profile_id, WallTime at);
// Holding and releasing the usage timer (the session guard's). While today's timer is started
// (the day's record active), a usage log is open and the child's time counts.
// `suspend_usage_timer` closes the open log (of any profile) at `end`, never before its start, and
// rewrites the profile's today with used and remaining minutes recomputed; the day stays active:
// the timer is held, not stopped. No open log: nothing is written. `resume_usage_timer` opens a
// log at `start` (not before the start of today) when today's timer is started and no log is
// open; true when it opened one.
Status suspend_usage_timer(Database& db, const Clock& clock, std::string_view profile_id, WallTime end);
Result<bool> resume_usage_timer(Database& db, const Clock& clock, std::string_view profile_id, WallTime start);

}  // namespace holvanta
