// The two sync commands' passes over the step set, each in its own order (the scheduler's is in
// scheduler.cpp). The callers hold the sync-in-progress flag and built the service from the stored
// configuration; `profile` is the active profile, else the configured one, maybe none.
//
// - `run_periodic_sync`: the configuration pull (its failure ignored); with a profile the time
//   requests, the daily state and the usage logs; a heartbeat; the account step; the last-sync
//   time; remote commands, restrictions, the activity flush; the active and running applications.
//   Every step failure is swallowed: the result is a success.
// - `run_full_sync`: the settings pull (a failure stops), the profile push; with a profile the
//   weekly schedule, the three time-request steps and the daily state (each failure stops, but a
//   daily state the store cannot give is only skipped), then the usage logs; a heartbeat, the installed applications
//   and the daily clean-up; when nothing stopped: the last-sync time, remote commands, restrictions, the activity flush
//   and the active application. A stop answers success false with the step's error text (the caller decides whether it
//   means the device is gone).
// `SyncResult` is the commands' reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sync/sync_steps.hpp"
#include "util/json.hpp"
#include "util/wire.hpp"

namespace holvanta {

class Clock;
class Database;

struct SyncResult {
  bool success = true;
  bool settings_updated = false;
  uint32_t schedule_entries = 0;
  int64_t time_added = 0;
  std::optional<std::string> error;
  std::optional<std::string> active_profile_id;
};

template <>
struct WireRecord<SyncResult> {
  static constexpr std::string_view name = "SyncResult";
  static constexpr auto fields = std::tuple{
      wire_field("success", &SyncResult::success),
      wire_field("settingsUpdated", &SyncResult::settings_updated),
      wire_field("scheduleEntries", &SyncResult::schedule_entries),
      wire_field("timeAdded", &SyncResult::time_added),
      wire_field("error", &SyncResult::error),
      wire_field("activeProfileId", &SyncResult::active_profile_id),
  };
};

inline Json sync_result_to_json(const SyncResult& result) { return wire_json(result); }

SyncResult run_periodic_sync(const SyncSteps& steps, const SyncService& service, ProfileId profile, Database& db,
                             const Clock& clock);
SyncResult run_full_sync(const SyncSteps& steps, const SyncService& service, ProfileId profile, Database& db,
                         const Clock& clock);

}  // namespace holvanta
