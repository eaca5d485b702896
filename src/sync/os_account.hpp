// The operating-system account step: low-frequency housekeeping bundled around the report of
// whether the user the agent runs for is an administrator. In this order:
//   1. `push_profiles` (its error dropped);
//   2. the account report, once per process run: not sent while the administrator state is not
//      available (and then not asked again this run); a failed report is sent again next run;
//   3. the one-time "app_closed_unexpectedly" notice after an unclean previous run, only with a
//      child profile; the minutes stay remembered until a send succeeds;
//   4. `auto_push_installed_apps`;
//   5. `cleanup_time_requests_daily`.
// Never fails as a whole; each part logs its own failure and the next part runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sync/installed_apps_push.hpp"
#include "sync/supabase_client.hpp"

namespace holvanta {

class Clock;
class Database;

// What the step reads from the rest of the process.
struct OsAccountInputs {
  std::function<std::optional<bool>()> is_admin;  // the cached administrator check; none: unknown
  std::function<std::optional<int64_t>()> take_unexpected_close;
  std::function<void(int64_t)> restore_unexpected_close;  // unless a newer count was stored
  InstalledAppsScan scan_installed_apps;
};

void report_os_account(const SyncService& service, Database& db, const Clock& clock,
                       const std::optional<std::string>& child_id, std::atomic<bool>& reported,
                       const OsAccountInputs& inputs);

}  // namespace holvanta
