// Operating-system operations that several parts share.
//
// - `run_os_logout` / `run_os_shutdown`: start the session's log-out or the machine's shut-down
//   through the Platform and return at once; the outcome is never reported.
// - `detect_os_user_admin`: whether the user is an administrator (true, false, or none when that
//   cannot be determined), asked of the Platform at the first call in the process and kept for its
//   life; concurrent first callers ask once.
// Thread-safe.
#pragma once

#include <optional>

#include "app/handle.hpp"

namespace holvanta {

void run_os_logout(const AppHandle& app);
void run_os_shutdown(const AppHandle& app);
std::optional<bool> detect_os_user_admin(const AppHandle& app);

void reset_os_user_admin_cache_for_tests();

}  // namespace holvanta
