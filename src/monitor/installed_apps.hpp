// Installed applications, for the parent's choice of what to block and the sync engine's daily push.
//
// `enumerate_installed_apps` takes the platform's scan (in its order of preference: the bundle
// folders, then this platform's desktop entries) and makes the list: `app_id` "mac:bundle:{id}", the
// display name the source's name rule chose, `publisher`, `platform` "macos", `exe_path` (null when
// empty or not valid UTF-8), `icon_url` and `category` null; sorted by `app_id` in byte order, each id once (the first
// found wins). Blocking (it reads the file system): run it on the runtime's blocking pool. Thread-safe.
#pragma once

#include <vector>

#include "monitor/activity_types.hpp"
#include "util/json.hpp"

namespace holvanta {

class Platform;

std::vector<InstalledApp> enumerate_installed_apps(Platform& platform);

// The seven keys in field order, absent values as null.
inline Json installed_app_to_json(const InstalledApp& app) { return wire_json(app); }

}  // namespace holvanta
