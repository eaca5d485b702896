#include "sync/usage_log_upload.hpp"

#include <fmt/core.h>

#include <cctype>
#include <chrono>

#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

namespace {

using namespace std::chrono;

// A bare "HH:MM:SS" or "HH:MM:SS.fff..." time of day.
std::optional<nanoseconds> parse_time_of_day(std::string_view s) {
  auto two = [&](size_t pos, int max) -> std::optional<int> {
    if (pos + 2 > s.size() || !std::isdigit(static_cast<unsigned char>(s[pos])) ||
        !std::isdigit(static_cast<unsigned char>(s[pos + 1])))
      return std::nullopt;
    int v = (s[pos] - '0') * 10 + (s[pos + 1] - '0');
    return v <= max ? std::optional<int>(v) : std::nullopt;
  };
  auto h = two(0, 23), m = two(3, 59), sec = two(6, 60);
  if (s.size() < 8 || !h || !m || !sec || s[2] != ':' || s[5] != ':') return std::nullopt;
  nanoseconds frac{0};
  if (s.size() > 8) {
    if (s[8] != '.' || s.size() == 9) return std::nullopt;
    long long n = 0;
    int digits = 0;
    for (size_t i = 9; i < s.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
      if (digits < 9) {
        n = n * 10 + (s[i] - '0');
        ++digits;
      }
    }
    for (; digits < 9; ++digits) n *= 10;
    frac = nanoseconds(n);
  }
  return hours(*h) + minutes(*m) + seconds(*sec) + frac;
}

SyncExpected<sys_days> read_date(std::string_view text) {
  auto ymd = timefmt::parse_date(text);
  std::string last = ymd ? std::string() : ymd.error().message;
  if (!ymd && timefmt::parse_rfc3339(text) && text.size() >= 10) ymd = timefmt::parse_date(text.substr(0, 10));
  if (!ymd) return std::unexpected(SyncError::db(fmt::format("Date parse error for '{}': {}", text, last)));
  return sys_days{year{ymd->year} / month{ymd->month} / day{ymd->day}};
}

SyncExpected<WallTime> read_time(std::string_view text, sys_days date, const char* what) {
  auto instant = timefmt::parse_rfc3339(text);
  if (instant) return *instant;
  if (auto tod = parse_time_of_day(text)) return WallTime(date) + duration_cast<WallTime::duration>(*tod);
  return std::unexpected(
      SyncError::db(fmt::format("{} time parse error for '{}': {}", what, text, instant.error().message)));
}

}  // namespace

SyncExpected<Json> usage_log_upload_row(const UsageLog& log, std::string_view device_id, std::string_view child_id) {
  HV_ASSIGN(auto date, read_date(log.date));
  HV_ASSIGN(auto start, read_time(log.start_time, date, "Start"));
  Json row;
  row["device_id"] = std::string(device_id);
  row["date"] = log.date.size() >= 10 ? log.date.substr(0, 10) : log.date;
  row["start_time"] = timefmt::to_rfc3339_z(start);
  if (log.end_time) {
    HV_ASSIGN(auto end, read_time(*log.end_time, date, "End"));
    row["end_time"] = timefmt::to_rfc3339_z(end);
  } else {
    row["end_time"] = nullptr;
  }
  row["duration_minutes"] = finite_or_null(log.duration_minutes.value_or(0.0));
  row["was_force_stopped"] = log.was_force_stopped;
  row["child_id"] = std::string(child_id);
  return row;
}

SyncExpected<Json> insert_usage_log_rows(const SyncService& service, const UsageLog& log, std::string_view child_id) {
  HV_ASSIGN(auto row, usage_log_upload_row(log, service.device_id, child_id));
  auto reply = service.client.rest("POST", "usage_logs", "", &row, ReadRule::SingleRow);
  if (!reply) return std::unexpected(SyncError::from(reply.error()));
  return std::move(*reply);
}

SyncExpected<size_t> push_usage_logs(const SyncService& service, Database& db, std::string_view child_id) {
  auto rows = unsynced_usage_logs(db, child_id, kUsageLogsPerRun);
  if (!rows) return std::unexpected(SyncError::db(rows.error().message));
  size_t sent = 0;
  for (const auto& log : *rows) {
    auto stored = insert_usage_log_rows(service, log, child_id);
    if (stored) {
      // A row the store cannot mark would go out again at once: the run ends here instead.
      if (auto st = mark_usage_log_synced(db, log.id); !st) {
        log::error(log_target::kSupabaseSync, "[Sync] usage log {} was uploaded but cannot be marked: {}", log.id,
                   st.error().message);
        return std::unexpected(SyncError::db(st.error().message));
      }
      ++sent;
      continue;
    }
    if (stored.error().kind == SyncError::Kind::Database) {
      log::error(log_target::kSupabaseSync, "[Sync] usage log {} cannot be uploaded, setting it aside: {}", log.id,
                 stored.error().display());
      if (auto st = set_usage_log_aside(db, log.id); !st) return std::unexpected(SyncError::db(st.error().message));
      continue;
    }
    log::warn(log_target::kSupabaseSync, "[Sync] usage log push failed, retrying next round: {}",
              stored.error().display());
    return std::unexpected(stored.error());
  }
  return sent;
}

}  // namespace holvanta
