// The installed-applications push: the list the parent chooses restrictions from, sent at most once
// a day (and at once when the parent asks for a refresh).
//
// - `serialize_installed_app`: one row per application, keys in the order app_id, display_name,
//   publisher, platform, exe_path, icon_url, category; an absent optional field is left out.
//   Names go out as valid UTF-8.
// - `upsert_installed_apps`: RPC "device_upsert_installed_apps"; a 2xx reply answers the upserted
//   count (a body that is not a non-negative integer counts as 0 and is still success).
// - `auto_push_installed_apps`: due when the settings row's `last_installed_apps_push_at` is
//   missing, unreadable or at least 86,400 s old; enumerates (the enumerator runs the blocking
//   scan and waits for it), sends, and stores the time only after a successful push, so a failed or
//   empty run is tried again next time. Prints its outcome.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "monitor/activity_types.hpp"
#include "sync/supabase_client.hpp"
#include "util/error.hpp"
#include "util/json.hpp"

namespace holvanta {

class Clock;
class Database;

inline constexpr std::chrono::seconds kInstalledAppsPushInterval{86'400};

// Runs the installed-application scan off the caller's thread and waits for it; an error is the
// scan's failure text.
using InstalledAppsScan = std::function<Result<std::vector<InstalledApp>>()>;

Json serialize_installed_app(const std::vector<InstalledApp>& apps);
SyncExpected<uint64_t> upsert_installed_apps(const SyncService& service, const Json& apps);
void auto_push_installed_apps(const SyncService& service, Database& db, const Clock& clock,
                              const InstalledAppsScan& scan);

}  // namespace holvanta
