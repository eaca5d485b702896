// The active and running applications report, for the parent's "now using" pages.
//
// - `upsert_active_app`: RPC "device_upsert_active_app" with the report the activity thread left
//   (absent fields as null, the time in UTC with +00:00); logs the outcome; a failed report is not
//   put back (the activity thread produces the next one).
// - `running_app_list`: the regular applications as sent: one per app id "mac:bundle:{}" (the
//   first met), then sorted by lower-cased display name (byte order, ties by app id), at most 60.
// - `push_running_apps`: RPC "device_set_running_apps" when the ids differ from the last
//   successful push, or 300 s (monotonic) after it; a failure leaves the last push as it was so
//   the next run sends again.
// `RunningAppsPush` is the process-wide memory of the last successful push; thread-safe, its lock
// is never held across the request. Names go out as valid UTF-8.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "monitor/activity_types.hpp"
#include "sync/supabase_client.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace holvanta {

class Platform;
struct FrontmostApp;

inline constexpr size_t kRunningAppsMax = 60;
inline constexpr std::chrono::seconds kRunningAppsResendInterval{300};

struct RunningApp {
  std::string app_id;
  std::string display_name;
  bool operator==(const RunningApp&) const = default;
};

class RunningAppsPush {
 public:
  // True when `ids` must be sent at `now`.
  bool due(const std::vector<std::string>& ids, MonoTime now) const;
  void sent(std::vector<std::string> ids, MonoTime now);

 private:
  mutable std::mutex mu_;
  std::optional<std::vector<std::string>> ids_;  // guarded by mu_
  MonoTime at_{};                                // guarded by mu_
};

void upsert_active_app(const SyncService& service, const ActiveAppUpdate& update);
std::vector<RunningApp> running_app_list(const std::vector<FrontmostApp>& apps);
void push_running_apps(const SyncService& service, Platform& platform, RunningAppsPush& last, const Clock& clock);

}  // namespace holvanta
