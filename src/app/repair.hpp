// Start-up repair of the store: what an interrupted run left behind, and the marks of this run.
//
// Each function runs on the main thread during set-up, before any other thread of the agent exists,
// reports its own failures with the lines below and never stops start-up.
//
// - `cleanup_duplicate_profiles`: keeps the oldest of several profiles with exactly the same name
//   and removes the others with their rows (each removal in one transaction). Prints
//   "[DB] Removing duplicate profile: name='{}', id='{}'", then "[Startup] Cleaned up {} duplicate
//   profile(s)", or "[Startup] Warning: Failed to cleanup duplicates: {}". Answers the count removed.
// - `recover_interrupted_usage_logs`: first gives the clock the store's newest day with use (the
//   counted day never goes back before it, util/counted_day.hpp), then closes every open usage log
//   at its last heartbeat (never before its start) and rewrites its day's used minutes as not active
//   (remaining minutes only for today).
//   Logs "[Timer] Closed interrupted usage log {} at its last heartbeat ({} min)" per log; the first
//   failure ends it with "[Startup] Failed to recover interrupted sessions: {}". Answers the count.
// - `recover_interrupted_off_timer`: closes every open off-timer segment at its last heartbeat (its
//   start when none, the current time when unreadable). Logs "[OffTimer] Closed {} interrupted
//   segment(s) at their last heartbeat", or "[OffTimer] Recovery failed: {}". Answers the count.
// - `detect_unclean_exit`: after an unclean previous run, when the machine has not restarted since
//   the last heartbeat, answers the minutes since that heartbeat (at least 1) and logs "[SessionGuard]
//   Previous run was closed unexpectedly, down for {} min". A boot time of none counts as unknown.
// - `mark_run_started`: clean-exit mark 0 and a fresh heartbeat at `now`; failures ignored.
// - `record_run_version`: stores the running version; answers true when a different previous version
//   was recorded (the post-update notice is due). A failed write logs "[AutoUpdate] run version not
//   stored: {}" and answers false.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "util/clock.hpp"

namespace holvanta {

class Database;

int cleanup_duplicate_profiles(Database& db);
int recover_interrupted_usage_logs(Database& db, const Clock& clock);
int recover_interrupted_off_timer(Database& db, const Clock& clock);
std::optional<int64_t> detect_unclean_exit(Database& db, WallTime now, std::optional<WallTime> boot_time);
void mark_run_started(Database& db, WallTime now);
bool record_run_version(Database& db, std::string_view version);

}  // namespace holvanta
