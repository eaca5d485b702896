#include "store/usage_logs.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>

#include "store/daily_state.hpp"
#include "store/database_lock.hpp"
#include "util/counted_day.hpp"
#include "util/json.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

namespace {

// Whole milliseconds from start to end, truncated toward zero, as minutes; never negative.
double minutes_between_ms(WallTime start, WallTime end) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();
  return ms > 0 ? static_cast<double>(ms) / 60000.0 : 0.0;
}

}  // namespace

Result<std::optional<int64_t>> open_usage_log_id(Database& db) {
  auto hold = db.lock();
  return hold->query_optional<int64_t>("SELECT id FROM usage_logs WHERE end_time IS NULL ORDER BY id DESC LIMIT 1",
                                       sql::first_int64);
}

Result<std::optional<std::string>> usage_log_start_time(Database& db, int64_t id) {
  auto hold = db.lock();
  return hold->query_optional<std::string>("SELECT start_time FROM usage_logs WHERE id = ?1", sql::first_text, id);
}

Result<std::optional<std::string>> open_usage_log_start(Database& db) {
  auto hold = db.lock();
  HV_ASSIGN(std::optional<int64_t> open, open_usage_log_id(db));
  if (!open) return std::optional<std::string>{};
  return usage_log_start_time(db, *open);
}

Result<std::optional<UsageLog>> newest_open_usage_log(Database& db) {
  auto hold = db.lock();
  return hold->query_optional<UsageLog>(
      fmt::format("SELECT {} FROM usage_logs WHERE end_time IS NULL ORDER BY id DESC LIMIT 1", kUsageLogColumns),
      read_usage_log_row);
}

Result<int64_t> insert_usage_log(Database& db, std::string_view profile_id, std::string_view date,
                                 std::string_view start_time) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("INSERT INTO usage_logs (profile_id, date, start_time) VALUES (?1, ?2, ?3)", profile_id, date,
                         start_time));
  return hold->last_insert_rowid();
}

Result<int64_t> insert_usage_log(Database& db, const Clock& clock, std::string_view profile_id, std::string_view date,
                                 std::string_view start_time) {
  HV_ASSIGN(int64_t id, insert_usage_log(db, profile_id, date, start_time));
  note_day_with_use(clock, date);
  return id;
}

Result<std::optional<std::string>> newest_usage_log_date(Database& db) {
  auto hold = db.lock();
  return hold->query_one<std::optional<std::string>>("SELECT MAX(date) FROM usage_logs", sql::first_opt_text);
}

Status end_usage_log(Database& db, int64_t id, std::string_view end_time, double duration_minutes) {
  auto hold = db.lock();
  HV_CHECK(
      hold->execute("UPDATE usage_logs SET end_time = ?1, duration_minutes = ?2, was_force_stopped = ?3 WHERE id = ?4",
                    end_time, duration_minutes, false, id));
  return {};
}

Status touch_open_usage_logs(Database& db, std::string_view time_text) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE usage_logs SET last_seen_at = ?1 WHERE end_time IS NULL", time_text));
  return {};
}

Result<UsageLog> read_usage_log_row(const sql::Statement& s) {
  UsageLog log;
  HV_ASSIGN(log.id, s.int64(0));
  HV_ASSIGN(log.profile_id, s.opt_text(1));
  HV_ASSIGN(log.date, s.text(2));
  HV_ASSIGN(log.start_time, s.text(3));
  HV_ASSIGN(log.end_time, s.opt_text(4));
  HV_ASSIGN(log.duration_minutes, s.opt_real(5));
  HV_ASSIGN(int64_t forced, s.int64(6));
  log.was_force_stopped = forced != 0;
  return log;
}

Result<std::vector<UsageLog>> usage_logs_between(Database& db, std::string_view profile_id, std::string_view start_date,
                                                 std::string_view end_date) {
  auto hold = db.lock();
  return hold->query_all<UsageLog>(fmt::format("SELECT {} FROM usage_logs WHERE profile_id = ?1 AND date >= ?2 "
                                               "AND date <= ?3 ORDER BY start_time DESC",
                                               kUsageLogColumns),
                                   read_usage_log_row, profile_id, start_date, end_date);
}

Result<std::vector<OpenUsageLog>> open_usage_logs(Database& db) {
  auto hold = db.lock();
  return hold->query_all<OpenUsageLog>(
      "SELECT id, profile_id, date, start_time, last_seen_at FROM usage_logs WHERE end_time IS NULL",
      [](const sql::Statement& s) -> Result<OpenUsageLog> {
        OpenUsageLog log;
        HV_ASSIGN(log.id, s.int64(0));
        HV_ASSIGN(log.profile_id, s.opt_text(1));
        HV_ASSIGN(log.date, s.text(2));
        HV_ASSIGN(log.start_time, s.text(3));
        HV_ASSIGN(log.last_seen_at, s.opt_text(4));
        return log;
      });
}

Result<std::vector<UsageLog>> unsynced_usage_logs(Database& db, std::string_view profile_id, int limit) {
  auto hold = db.lock();
  return hold->query_all<UsageLog>(fmt::format("SELECT {} FROM usage_logs WHERE profile_id = ?1 AND synced = 0 "
                                               "AND end_time IS NOT NULL ORDER BY id LIMIT ?2",
                                               kUsageLogColumns),
                                   read_usage_log_row, profile_id, limit);
}

Status mark_usage_log_synced(Database& db, int64_t id) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE usage_logs SET synced = 1 WHERE id = ?1", id));
  return {};
}

Status set_usage_log_aside(Database& db, int64_t id) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE usage_logs SET synced = -1 WHERE id = ?1", id));
  return {};
}

Result<std::optional<OffTimerLog>> open_off_timer_log(Database& db) {
  auto hold = db.lock();
  return hold->query_optional<OffTimerLog>(
      "SELECT id, profile_id, date, start_time FROM off_timer_logs WHERE end_time IS NULL ORDER BY id DESC LIMIT 1",
      [](const sql::Statement& s) -> Result<OffTimerLog> {
        OffTimerLog log;
        HV_ASSIGN(log.id, s.int64(0));
        HV_ASSIGN(log.profile_id, s.text(1));
        HV_ASSIGN(log.date, s.text(2));
        HV_ASSIGN(log.start_time, s.text(3));
        return log;
      });
}

Result<std::vector<OpenOffTimerLog>> open_off_timer_logs(Database& db) {
  auto hold = db.lock();
  return hold->query_all<OpenOffTimerLog>(
      "SELECT id, start_time, last_seen_at FROM off_timer_logs WHERE end_time IS NULL",
      [](const sql::Statement& s) -> Result<OpenOffTimerLog> {
        OpenOffTimerLog log;
        HV_ASSIGN(log.id, s.int64(0));
        HV_ASSIGN(log.start_time, s.text(1));
        HV_ASSIGN(log.last_seen_at, s.opt_text(2));
        return log;
      });
}

Result<int64_t> insert_off_timer_log(Database& db, std::string_view profile_id, std::string_view date,
                                     std::string_view start_time) {
  auto hold = db.lock();
  HV_CHECK(
      hold->execute("INSERT INTO off_timer_logs (profile_id, date, start_time, last_seen_at) VALUES (?1, ?2, ?3, ?3)",
                    profile_id, date, start_time));
  return hold->last_insert_rowid();
}

Status close_off_timer_log(Database& db, int64_t id, WallTime at) {
  auto hold = db.lock();
  std::string start;
  HV_ASSIGN(start,
            hold->query_one<std::string>("SELECT start_time FROM off_timer_logs WHERE id = ?1", sql::first_text, id));
  auto parsed = timefmt::parse_rfc3339(start);
  double minutes = parsed ? minutes_between_ms(*parsed, at) : 0.0;
  HV_CHECK(
      hold->execute("UPDATE off_timer_logs SET end_time = ?1, duration_minutes = ?2, last_seen_at = ?1 WHERE id = ?3",
                    timefmt::to_rfc3339_local(at), minutes, id));
  return {};
}

Status touch_open_off_timer_logs(Database& db, std::string_view time_text) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE off_timer_logs SET last_seen_at = ?1 WHERE end_time IS NULL", time_text));
  return {};
}

Result<double> off_timer_minutes_for_day(sql::Connection& conn, std::string_view profile_id, std::string_view date,
                                         WallTime now) {
  HV_ASSIGN(double closed, conn.query_one<double>("SELECT COALESCE(SUM(duration_minutes), 0.0) FROM off_timer_logs "
                                                  "WHERE profile_id = ?1 AND date = ?2 AND end_time IS NOT NULL",
                                                  sql::first_real, profile_id, date));
  HV_ASSIGN(
      std::optional<std::string> open_start,
      conn.query_optional<std::string>("SELECT start_time FROM off_timer_logs WHERE profile_id = ?1 AND date = ?2 "
                                       "AND end_time IS NULL ORDER BY id DESC LIMIT 1",
                                       sql::first_text, profile_id, date));
  double open = 0;
  if (open_start) {
    if (auto start = timefmt::parse_rfc3339(*open_start)) open = minutes_between_ms(*start, now);
  }
  return closed + open;
}

Status close_active_session(Database& db, const Clock& clock, std::string_view profile_id) {
  return close_active_session(db, clock, profile_id, clock.wall());
}

Status close_active_session(Database& db, const Clock& clock, std::string_view profile_id, WallTime at) {
  // One transaction: no writer comes between the read and the rewrite of the day, and no reader,
  // crash or power cut ever sees the log closed with the day still counting.
  return db.transaction([&](sql::Connection&) -> Status {
    HV_CHECK(close_open_usage_log(db, at));
    HV_CHECK(update_day(db, clock, profile_id, counted_day(clock, at), {}, [](DailyState& day, std::optional<int32_t>) {
      day.is_active = false;
      return DayWrite::Save;
    }));
    return {};
  });
}

Status suspend_usage_timer(Database& db, const Clock& clock, std::string_view profile_id, WallTime end) {
  return db.transaction([&](sql::Connection&) -> Status {
    HV_ASSIGN(bool closed, close_open_usage_log(db, end));
    if (!closed) return {};
    HV_CHECK(update_day(db, clock, profile_id, counted_today(clock), {}, save_as_recounted));
    return {};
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
