// Whether the user of the session administers the machine.
//
// - `detect_os_user_admin`: whether the user is an administrator (true, false, or none when that
//   cannot be determined), asked of the Platform at the first call in the process and kept for its
//   life (`AppProcessState::os_user_admin`); concurrent first callers ask once.
// Thread-safe.
#pragma once

#include <optional>

#include "core/handle.hpp"

namespace holvanta {

std::optional<bool> detect_os_user_admin(const AppHandle& app);

}  // namespace holvanta
