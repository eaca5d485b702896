#include "store/child_requests.hpp"

#include <fmt/core.h>

#include <chrono>

#include "store/daily_state.hpp"
#include "store/database_lock.hpp"
#include "util/counted_day.hpp"
#include "util/json.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

namespace {

std::string now_text(const Clock& clock) { return timefmt::to_rfc3339_local(clock.wall()); }

// The engine's UTC text of the first instant of a local day, comparable with datetime(created_at).
Result<std::string> day_start_utc(std::string_view local_date) {
  HV_ASSIGN(WallTime start, timefmt::start_of_local_day(local_date));
  return timefmt::to_sqlite_utc(start);
}

template <typename... Args>
Result<std::vector<ChildRequest>> list(Database& db, std::string_view where_and_order, Args&&... args) {
  auto hold = db.lock();
  return hold->query_all<ChildRequest>(
      fmt::format("SELECT {} FROM child_requests {}", kChildRequestColumns, where_and_order), read_child_request_row,
      std::forward<Args>(args)...);
}

template <typename... Args>
Result<std::optional<ChildRequest>> one(Database& db, std::string_view where_and_order, Args&&... args) {
  auto hold = db.lock();
  return hold->query_optional<ChildRequest>(
      fmt::format("SELECT {} FROM child_requests {}", kChildRequestColumns, where_and_order), read_child_request_row,
      std::forward<Args>(args)...);
}

}  // namespace

Result<ChildRequest> read_child_request_row(const sql::Statement& s) {
  ChildRequest r;
  HV_ASSIGN(r.id, s.int64(0));
  HV_ASSIGN(r.profile_id, s.opt_text(1));
  HV_ASSIGN(r.created_at, s.text(2));
  HV_ASSIGN(r.reason, s.opt_text(3));
  HV_ASSIGN(r.requested_minutes, s.int32(4));
  HV_ASSIGN(r.status, s.text(5));
  HV_ASSIGN(r.responded_at, s.opt_text(6));
  HV_ASSIGN(r.supabase_id, s.opt_text(7));
  return r;
}

std::string string_or_default(const Result<std::string>& value, std::string fallback) {
  return value ? *value : std::move(fallback);
}

Result<int64_t> insert_child_request(Database& db, const Clock& clock, std::string_view profile_id,
                                     const std::optional<std::string>& reason, int32_t requested_minutes) {
  auto hold = db.lock();
  HV_CHECK(
      hold->execute("INSERT INTO child_requests (profile_id, created_at, reason, requested_minutes, status) "
                    "VALUES (?1, ?2, ?3, ?4, 'pending')",
                    profile_id, now_text(clock), reason, requested_minutes));
  return hold->last_insert_rowid();
}

Result<std::optional<ChildRequest>> find_open_request(Database& db, const Clock& clock, std::string_view profile_id) {
  std::string window_start = timefmt::to_sqlite_utc(clock.wall() - std::chrono::hours(12));
  return one(db,
             "WHERE profile_id = ?1 AND status = 'pending' AND datetime(created_at) >= ?2 "
             "ORDER BY julianday(created_at) DESC LIMIT 1",
             profile_id, window_start);
}

Result<std::optional<ChildRequest>> last_closed_request(Database& db, std::string_view profile_id) {
  return one(db,
             "WHERE profile_id = ?1 AND status <> 'pending' AND responded_at IS NOT NULL "
             "ORDER BY julianday(responded_at) DESC LIMIT 1",
             profile_id);
}

Result<std::vector<ChildRequest>> list_pending_requests_today(Database& db, const Clock& clock,
                                                              std::string_view profile_id) {
  std::string today = timefmt::local_date(clock.wall());
  std::string from, to;
  HV_ASSIGN(from, day_start_utc(today));
  HV_ASSIGN(to, day_start_utc(timefmt::add_days(today, 1)));
  return list(db,
              "WHERE profile_id = ?1 AND status = 'pending' AND datetime(created_at) >= ?2 "
              "AND datetime(created_at) < ?3 ORDER BY julianday(created_at) DESC, id DESC",
              profile_id, from, to);
}

Result<ChildRequest> load_child_request(Database& db, std::string_view profile_id, int64_t id) {
  HV_ASSIGN(std::optional<ChildRequest> row, one(db, "WHERE id = ?1", id));
  if (!row || row->profile_id != std::optional<std::string>(std::string(profile_id)) || row->status != "pending") {
    return fail(kRequestNotPendingText);
  }
  return std::move(*row);
}

Result<int64_t> update_request_status(Database& db, const Clock& clock, std::string_view supabase_id,
                                      std::string_view status) {
  auto hold = db.lock();
  return hold->execute("UPDATE child_requests SET status = ?1, responded_at = ?2 WHERE supabase_id = ?3", status,
                       now_text(clock), supabase_id);
}

Result<int64_t> set_request_cloud_id(Database& db, int64_t id, std::string_view supabase_id) {
  auto hold = db.lock();
  return hold->execute("UPDATE child_requests SET supabase_id = ?1 WHERE id = ?2", supabase_id, id);
}

Result<int64_t> cancel_local_request(Database& db, const Clock& clock, int64_t id) {
  auto hold = db.lock();
  return hold->execute(
      "UPDATE child_requests SET status = 'cancelled', responded_at = ?1 WHERE id = ?2 AND status = 'pending'",
      now_text(clock), id);
}

Result<int64_t> update_pending_request(Database& db, int64_t id, int32_t requested_minutes,
                                       const std::optional<std::string>& reason) {
  auto hold = db.lock();
  return hold->execute(
      "UPDATE child_requests SET requested_minutes = ?1, reason = ?2 WHERE id = ?3 AND status = 'pending'",
      requested_minutes, reason, id);
}

Result<bool> answer_local_request(Database& db, const Clock& clock, int64_t id, std::string_view status,
                                  std::string_view profile_id, int32_t minutes) {
  return db.transaction([&](sql::Connection& conn) -> Result<bool> {
    std::optional<int64_t> was_pending;
    HV_ASSIGN(was_pending,
              conn.query_optional<int64_t>("SELECT 1 FROM child_requests WHERE id = ?1 AND status = 'pending'",
                                           sql::first_int64, id));
    HV_CHECK(conn.execute("UPDATE child_requests SET status = ?1, responded_at = ?2 WHERE id = ?3", status,
                          now_text(clock), id));
    if (!was_pending || status != "approved") return false;
    // An approval the backend did not hear of (offline) may come back from there later: recorded as
    // applied, it then adds nothing.
    HV_CHECK(
        conn.execute("INSERT OR IGNORE INTO applied_requests (id, applied_at) "
                     "SELECT supabase_id, ?2 FROM child_requests WHERE id = ?1 AND supabase_id IS NOT NULL",
                     id, now_text(clock)));
    if (minutes <= 0) return false;
    // The answer stands even when the day cannot be written; only the minutes are lost then.
    auto added = update_day(db, clock, profile_id, counted_today(clock), {.create = true, .recount = Recount::Nothing},
                            [&](DailyState& day, std::optional<int32_t>) {
                              day.remaining_minutes += minutes;
                              day.extra_minutes += minutes;
                              return DayWrite::Save;
                            });
    return added.has_value();
  });
}

Result<int64_t> delete_child_request(Database& db, int64_t id) {
  auto hold = db.lock();
  return hold->execute("DELETE FROM child_requests WHERE id = ?1", id);
}

Result<int64_t> prune_old_child_requests(Database& db, const Clock& clock) {
  HV_ASSIGN(std::string from, day_start_utc(timefmt::local_date(clock.wall())));
  auto hold = db.lock();
  return hold->execute("DELETE FROM child_requests WHERE datetime(created_at) < ?1", from);
}

Result<std::vector<ChildRequest>> unsynced_pending_requests(Database& db, std::string_view profile_id) {
  return list(db,
              "WHERE profile_id = ?1 AND status = 'pending' AND supabase_id IS NULL "
              "ORDER BY julianday(created_at), id",
              profile_id);
}

Result<std::vector<ChildRequest>> pending_requests(Database& db, std::string_view profile_id) {
  return list(db, "WHERE profile_id = ?1 AND status = 'pending' ORDER BY julianday(created_at) DESC, id DESC",
              profile_id);
}

}  // namespace holvanta
