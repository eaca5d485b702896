// The names logind answers to on the system bus: its service, the manager's object and the
// interfaces the agent reads and calls.
#pragma once

namespace holvanta::logind {

inline constexpr const char* kBus = "org.freedesktop.login1";
inline constexpr const char* kPath = "/org/freedesktop/login1";
inline constexpr const char* kManager = "org.freedesktop.login1.Manager";
inline constexpr const char* kSession = "org.freedesktop.login1.Session";
inline constexpr const char* kUser = "org.freedesktop.login1.User";

}  // namespace holvanta::logind
