// The flags the session guard keeps for the rest of the program (held by `ProcessState`).
//
// - `os_session_locked`: the login session is locked (or a lock-screen application is in front).
//   Start-up sets it from one probe before the session guard starts; the guard swaps it each tick.
// - `idle_paused`: the usage timer is held because the child is idle; changed only through
//   `set_idle_paused` (monitor/idle_pause.hpp).
// Readers take one atomic load. Thread-safe.
#pragma once

#include <atomic>

namespace holvanta {

struct SessionFlags {
  std::atomic<bool> os_session_locked{false};
  std::atomic<bool> idle_paused{false};
};

}  // namespace holvanta
