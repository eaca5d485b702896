#include "app/repair.hpp"

#include <string>

#include "store/daily_state.hpp"
#include "store/database.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "store/usage_logs.hpp"
#include "util/counted_day.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {

// Rewrites the day of an interrupted log: used minutes from the logs, not active, and for today the
// remaining minutes (another day keeps its own).
Status roll_up_day(Database& db, const Clock& clock, const std::string& profile, const std::string& date,
                   const std::string& today) {
  const Recount recount = date == today ? Recount::Everything : Recount::UsedMinutes;
  HV_CHECK(update_day(db, clock, profile, date, {.recount = recount}, [](DailyState& day, std::optional<int32_t>) {
    day.is_active = false;
    return DayWrite::Save;
  }));
  return {};
}

Result<int> recover_usage_inner(Database& db, const Clock& clock) {
  HV_ASSIGN(auto newest, newest_usage_log_date(db));
  if (newest) note_day_with_use(clock, *newest);
  std::string today = counted_today(clock);
  HV_ASSIGN(auto rows, open_usage_logs(db));
  int closed = 0;
  for (const auto& row : rows) {
    auto start = timefmt::parse_rfc3339(row.start_time);
    if (!start) continue;
    WallTime close = *start;
    std::string close_text = row.start_time;
    if (row.last_seen_at) {
      if (auto seen = timefmt::parse_rfc3339(*row.last_seen_at); seen && *seen >= *start) {
        close = *seen;
        close_text = *row.last_seen_at;
      }
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(close - *start).count();
    double minutes = static_cast<double>(seconds) / 60.0;
    std::string end_text = timefmt::to_rfc3339(close, timefmt::rfc3339_offset_seconds(close_text));
    HV_CHECK(end_usage_log(db, row.id, end_text, minutes));
    ++closed;
    log::info(log_target::kCommandsTimer, "[Timer] Closed interrupted usage log {} at its last heartbeat ({:.1f} min)",
              row.id, minutes);
    if (row.profile_id) {
      HV_CHECK(roll_up_day(db, clock, *row.profile_id, row.date, today));
    }
  }
  return closed;
}

Result<int> recover_off_timer_inner(Database& db, const Clock& clock) {
  HV_ASSIGN(auto rows, open_off_timer_logs(db));
  int closed = 0;
  for (const auto& row : rows) {
    auto end = timefmt::parse_rfc3339(row.last_seen_at.value_or(row.start_time));
    HV_CHECK(close_off_timer_log(db, row.id, end ? *end : clock.wall()));
    ++closed;
  }
  return closed;
}

}  // namespace

int cleanup_duplicate_profiles(Database& db) {
  auto removed = delete_duplicate_profiles(db);
  if (!removed) {
    log::print("[Startup] Warning: Failed to cleanup duplicates: {}", removed.error().message);
    return 0;
  }
  if (*removed > 0) log::print("[Startup] Cleaned up {} duplicate profile(s)", *removed);
  return *removed;
}

int recover_interrupted_usage_logs(Database& db, const Clock& clock) {
  auto closed = recover_usage_inner(db, clock);
  if (!closed) {
    log::error(log_target::kLib, "[Startup] Failed to recover interrupted sessions: {}", closed.error().message);
    return 0;
  }
  return *closed;
}

int recover_interrupted_off_timer(Database& db, const Clock& clock) {
  auto closed = recover_off_timer_inner(db, clock);
  if (!closed) {
    log::error(log_target::kLib, "[OffTimer] Recovery failed: {}", closed.error().message);
    return 0;
  }
  if (*closed > 0) {
    log::info(log_target::kLib, "[OffTimer] Closed {} interrupted segment(s) at their last heartbeat", *closed);
  }
  return *closed;
}

std::optional<int64_t> detect_unclean_exit(Database& db, WallTime now, std::optional<WallTime> boot_time) {
  auto mark = load_run_marks(db);
  if (!mark || mark->clean_exit != 0 || !mark->heartbeat) return std::nullopt;
  auto heartbeat = timefmt::parse_rfc3339(*mark->heartbeat);
  if (!heartbeat) return std::nullopt;
  // A machine that restarted since the heartbeat was shut down, not the agent alone.
  if (!boot_time || *boot_time <= WallTime{} || *boot_time >= *heartbeat) return std::nullopt;
  int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *heartbeat).count();
  int64_t minutes = std::max<int64_t>(seconds, 60) / 60;
  log::info(log_target::kSessionGuard, "[SessionGuard] Previous run was closed unexpectedly, down for {} min", minutes);
  return minutes;
}

void mark_run_started(Database& db, WallTime now) {
  (void)set_clean_exit(db, 0);
  (void)update_heartbeat(db, timefmt::to_rfc3339_local(now));
}

bool record_run_version(Database& db, std::string_view version) {
  auto prev = store_run_version(db, version);
  if (!prev) {
    log::warn(log_target::kAutoUpdate, "[AutoUpdate] run version not stored: {}", prev.error().message);
    return false;
  }
  if (!*prev || **prev == version) return false;
  log::info(log_target::kAutoUpdate, "[AutoUpdate] Now running {}", version);
  return true;
}

}  // namespace holvanta
