#include "sync/weekly_schedule_pull.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "sync/config_pull.hpp"
#include "sync/lenient_read.hpp"
#include "sync/usage_log_upload.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

SyncExpected<std::vector<WeeklyScheduleEntry>> pull_weekly_schedule(const SyncService& service, Database& db,
                                                                    std::string_view profile_id,
                                                                    const std::optional<Json>& prefetched) {
  if (prefetched) return write_weekly_schedule(db, profile_id, *prefetched);
  log::print("[Sync] pull_weekly_schedule: No pre-fetched config, fetching from cloud for {}",
             reply_excerpt(profile_id));
  auto fetched = fetch_device_config(service.client, std::string(profile_id));
  if (!fetched) return std::unexpected(SyncError::from(fetched.error()));
  return write_weekly_schedule(db, profile_id, *fetched);
}

SyncExpected<std::vector<WeeklyScheduleEntry>> write_weekly_schedule(Database& db, std::string_view profile_id,
                                                                     const Json& reply) {
  std::vector<WeeklyScheduleEntry> written;
  std::array<bool, 7> seen{};
  auto write = [&](const WeeklyScheduleEntry& e) -> SyncExpected<void> {
    if (auto st = save_weekly_schedule_day(db, profile_id, e.day_of_week, e.limit_minutes, e.enabled ? 1 : 0); !st)
      return std::unexpected(SyncError::db(st.error().message));
    written.push_back(e);
    return {};
  };

  if (reply.is_object() && reply.contains("weekly_schedule") && reply["weekly_schedule"].is_array()) {
    for (const auto& element : reply["weekly_schedule"]) {
      WeeklyScheduleEntry e{0, 120, true};
      e.day_of_week = lenient::int32_low(element, "day_of_week").value_or(0);
      e.limit_minutes = lenient::int32_low(element, "limit_minutes").value_or(120);
      e.enabled = lenient::boolean(element, "enabled").value_or(true);
      if (e.day_of_week < 0 || e.day_of_week > 6) {
        log::warn(log_target::kSupabaseSync, "[Sync] Skipping weekly schedule entry for day {}: not a weekday",
                  e.day_of_week);
        continue;
      }
      HV_CHECK(write(e));
      seen[static_cast<size_t>(e.day_of_week)] = true;
    }
  }

  const Json* settings = reply.is_object() && reply.contains("settings") ? &reply["settings"] : nullptr;
  if (settings && lenient::boolean(*settings, "use_weekly_schedule") == true) {
    for (int32_t day = 0; day < 7; ++day) {
      if (seen[static_cast<size_t>(day)]) continue;
      HV_CHECK(write({day, 120, true}));
    }
  }
  return written;
}

}  // namespace holvanta
