// The commands of the watchers: the idle pause, the application in front, the activity queue, the
// blocking rules, killing applications and the installed applications.
//
// Replies (none of them fails except where named):
//   is_idle_paused              boolean: the idle pause is in force
//   get_current_foreground_app  {"appId","displayName","platform"} or null
//   get_pending_activity_count  the number of queued activity segments (the queue is unchanged)
//   apply_restrictions          null: the rules are replaced (a rule that cannot be decoded fails
//                               in the dispatcher's argument check and nothing is replaced)
//   kill_app                    {"killed_pids":[..],"matched_but_failed":[..]}
//   list_installed_apps         [{"app_id","display_name","publisher","platform","exe_path",
//                               "icon_url","category"}]; "installed-app enumeration panicked: {}"
//                               when the scan on the blocking pool does not complete
// `list_installed_apps` waits for the scan, which runs on the runtime's blocking pool; the others
// take a short lock at most. Tasks, except `is_idle_paused` (main thread).
#pragma once

#include <vector>

#include "monitor/activity_monitor.hpp"
#include "monitor/installed_apps.hpp"
#include "monitor/kill.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace holvanta {

struct AppHandle;
class Platform;
class Runtime;

Result<Json> is_idle_paused(const AppHandle& app);
Result<Json> get_current_foreground_app(ActivityMonitor& monitor);
Result<Json> get_pending_activity_count(ActivityMonitor& monitor);
Result<Json> apply_restrictions(ActivityMonitor& monitor, std::vector<Restriction> rules);
Result<Json> kill_app(const AppHandle& app, KillSpec spec);
Result<Json> list_installed_apps(const AppHandle& app);

// The scan on the blocking pool, awaited: the list, or "installed-app enumeration panicked: {}".
Result<std::vector<InstalledApp>> scan_installed_apps(Runtime& runtime, Platform& platform);

}  // namespace holvanta
