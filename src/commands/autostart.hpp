// Start at login, through the shell.
//
// - `set_autostart` / `is_autostart_enabled`: the login item as the shell keeps it.
// Main-thread bodies; nothing is pushed and no job bit is set.
#pragma once

#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;

Result<Json> set_autostart(const AppHandle& app, bool enable);
Result<Json> is_autostart_enabled(const AppHandle& app);

}  // namespace holvanta
