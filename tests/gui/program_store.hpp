// The store of the program under test, prepared before it starts and read beside it while it runs
// (without the program's schema steps, which only the program runs).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/database_lock.hpp"
#include "store/profiles.hpp"
#include "store/sqlite.hpp"
#include "util/timefmt.hpp"

namespace holvanta::guitest {

// Whether the store in `data_dir` now holds the child profile `id` named `name`.
inline bool store_profile(const std::filesystem::path& data_dir, const std::string& id, const std::string& name) {
  auto db = open_database(data_dir);
  return db && upsert_profile(**db, id, name, std::nullopt).has_value();
}

struct StoredUsageLog {
  int64_t id = 0;
  WallTime start;
  std::optional<WallTime> last_seen;
  std::optional<WallTime> end;
  double minutes = 0;
};

// Every usage log, oldest first; none while the store or one of its logs cannot be read.
inline std::vector<StoredUsageLog> stored_usage_logs(const std::filesystem::path& data_dir) {
  auto conn = sql::Connection::open(data_dir / "holvanta.db");
  if (!conn) return {};
  (void)conn->set_busy_timeout(2000);
  auto time = [](const std::optional<std::string>& text) -> Result<std::optional<WallTime>> {
    if (!text) return std::optional<WallTime>{};
    HV_ASSIGN(auto t, timefmt::parse_rfc3339(*text));
    return std::optional<WallTime>(t);
  };
  auto logs = conn->query_all<StoredUsageLog>(
      "SELECT id, start_time, last_seen_at, end_time, COALESCE(duration_minutes, 0) FROM usage_logs ORDER BY id",
      [&](const sql::Statement& s) -> Result<StoredUsageLog> {
        StoredUsageLog log;
        std::string start;
        std::optional<std::string> seen, end;
        HV_ASSIGN(log.id, s.int64(0));
        HV_ASSIGN(start, s.text(1));
        HV_ASSIGN(seen, s.opt_text(2));
        HV_ASSIGN(end, s.opt_text(3));
        HV_ASSIGN(log.minutes, s.real(4));
        HV_ASSIGN(log.start, timefmt::parse_rfc3339(start));
        HV_ASSIGN(log.last_seen, time(seen));
        HV_ASSIGN(log.end, time(end));
        return log;
      });
  return logs ? std::move(*logs) : std::vector<StoredUsageLog>{};
}

}  // namespace holvanta::guitest
