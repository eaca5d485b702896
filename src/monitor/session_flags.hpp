// Process-wide flags that the session guard keeps and the commands read.
//
// `os_session_locked`: the login session is locked (or a lock-screen application is in front).
// Start-up sets it from one probe before the session guard starts; the guard swaps it each tick.
// Readers take one atomic load. Lives for the whole process; thread-safe.
#pragma once

#include <atomic>

namespace holvanta {

std::atomic<bool>& os_session_locked();

}  // namespace holvanta
