// A private desktop for the platform contract: its own Xvfb with openbox, its own session and
// "system" D-Bus daemons, python3-dbusmock's logind template with one session, and a mock MPRIS
// player. Everything is a child of the test and is stopped when the world ends; the process
// environment (DISPLAY, the bus addresses, XDG_SESSION_ID) points at it while it lives.
//
// X clients that a test wants to kill are started detached (a double fork with setsid): the agent
// refuses to signal its own descendants, so a client must not be one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "wait.hpp"

namespace holvanta::guitest {

class PrivateDesktop {
 public:
  // Starts everything on a screen of `width` x `height`; `error()` says what failed.
  explicit PrivateDesktop(int width = 1024, int height = 768);
  ~PrivateDesktop();
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

  const std::string& error() const { return error_; }
  pid_t window_manager() const { return wm_; }
  pid_t display_server() const { return display_server_; }
  pid_t player() const { return player_; }
  pid_t session_bus() const { return session_bus_pid_; }

  // Starts a program detached from this process; its pid, or -1.
  pid_t start_detached(const std::vector<std::string>& argv);
  // Ends a process this world started (detached or not) and waits for it to go.
  void stop(pid_t pid);

  bool set_locked(bool locked);
  bool set_active(bool active);
  bool set_preparing_for_sleep(bool preparing);
  // logind's PrepareForSleep signal alone, as logind sends it (the property is left as it is).
  bool signal_prepare_for_sleep(bool start);
  // A signal that looks like logind's but comes from another client of the system bus.
  bool spoof_logind_signal(const char* path, const char* iface, const char* member, const char* args_text);
  bool set_player_status(const std::string& status);  // "Playing", "Paused", ...
  // Makes `pid` the leader of the mocked logind session.
  bool set_session_leader(pid_t pid);
  // Sets the mocked logind session's Type ("x11", "wayland", ...).
  bool set_session_type(const std::string& type);
  // A python3-dbusmock object on the session bus, owning `name`, with the interface `iface` at
  // `path`, stopped with the desktop (or by `stop`); -1 when it did not come up.
  pid_t start_session_mock(const std::string& name, const std::string& path, const std::string& iface);
  // Gives that mock a method: `in`/`out` are D-Bus signatures, `code` python (e.g. "ret = 7").
  bool add_mock_method(const std::string& name, const std::string& path, const std::string& iface,
                       const std::string& method, const std::string& in, const std::string& out,
                       const std::string& code);
  // Gives that mock a property (`value` a GVariant text, e.g. "<false>") or sets one it has.
  bool add_mock_property(const std::string& name, const std::string& path, const std::string& iface,
                         const std::string& property, const std::string& value);
  bool set_mock_property(const std::string& name, const std::string& path, const std::string& iface,
                         const std::string& property, const std::string& value);
  // Takes an "idle" blocking inhibitor; the mock reports it under its fixed pid (returned).
  std::optional<int32_t> take_idle_inhibitor();

  // The desktop hides the machine's data folders; a program run on it needs its own store back
  // (the data folder below `home_root`) and the MIME data its images are read with, but no desktop
  // entries, so that applications are known by their executables on any machine.
  void show_program_data(const std::filesystem::path& home_root);

 private:
  bool call(bool system, const char* dest, const char* path, const char* iface, const char* method,
            const char* args_text);

  std::string error_;
  std::vector<pid_t> children_;
  std::vector<pid_t> detached_;
  pid_t wm_ = -1;
  pid_t display_server_ = -1;
  pid_t player_ = -1;
  pid_t session_bus_pid_ = -1;
  std::string session_bus_, system_bus_;
  testing::ScopedEnv env_;  // given back when the desktop goes, after its processes
  int inhibitor_fd_ = -1;
};

// Whether the desktop came up; a FAIL line says why when not (the test then ends with 1).
inline bool came_up(const PrivateDesktop& desktop) {
  if (desktop.error().empty()) return true;
  std::cout << "FAIL private desktop: " << desktop.error() << std::endl;
  return false;
}

}  // namespace holvanta::guitest
