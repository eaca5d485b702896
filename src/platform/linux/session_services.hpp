// The desktop's session services over D-Bus (GDBus): the login session's lock, console and sleep
// state from logind, the desktop's screensaver where logind has no session for us, and who keeps
// the display awake on purpose (MPRIS players that are playing, logind's idle inhibitors).
//
// Every call waits at most `kCallTimeout`; a bus that cannot be reached is tried again at most
// every five seconds, and the logind session is looked up once and again only after it fails.
// The logind session is the one XDG_SESSION_ID names, else the one holding this process, else the
// user's display session.
//
// Thread safety: every method may be called from any thread (GDBus connections are thread-safe;
// the cached lookups are guarded by mu_).
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

typedef struct _GDBusConnection GDBusConnection;

namespace holvanta {

class SessionServices {
 public:
  static constexpr auto kCallTimeout = std::chrono::milliseconds(300);

  SessionServices();
  ~SessionServices();
  SessionServices(const SessionServices&) = delete;
  SessionServices& operator=(const SessionServices&) = delete;

  // Locked, on console and preparing for sleep from logind; else locked from the screensaver;
  // none when neither answers.
  std::optional<SessionState> session_state();
  // The pids of playing MPRIS players (session bus) and of logind's blocking "idle" inhibitors;
  // none when neither source can be read.
  std::optional<std::vector<int32_t>> display_awake_pids();

 private:
  GDBusConnection* bus(bool system);  // caller holds mu_; borrowed, may be null
  std::optional<std::string> logind_session();  // caller holds mu_

  std::mutex mu_;
  GDBusConnection* system_ = nullptr;                         // guarded by mu_
  GDBusConnection* session_ = nullptr;                        // guarded by mu_
  std::chrono::steady_clock::time_point system_retry_{};      // guarded by mu_
  std::chrono::steady_clock::time_point session_retry_{};     // guarded by mu_
  std::optional<std::string> session_path_;                   // guarded by mu_
  std::chrono::steady_clock::time_point session_lookup_retry_{};  // guarded by mu_
};

}  // namespace holvanta
