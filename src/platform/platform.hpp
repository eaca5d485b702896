// The operating-system seam.
//
// Every operating-system service the agent uses goes through `Platform`: the frontmost and running
// applications, the process table and terminating processes, idle time, the screen-lock and
// on-console state, power assertions (media playing), the accessibility reads of a browser's address
// field, log-out and shut-down requests, host name, boot time, the administrator check, installed
// applications and the data and log directories. The core never includes operating-system headers.
//
// Implementations (each `final`, reached through its factory):
// - `LinuxPlatform` (src/platform/linux, `make_linux_platform`): the layer that stands in for the
//   services the agent was designed around. Where Linux has no counterpart, or the service is not
//   reachable here (no display, no logind), a method answers the "not available" value its contract
//   names below; it never blocks waiting for a service that is not there.
// - `FakePlatform` (src/platform/fake): every answer settable, every request recorded; for tests.
//
// Thread safety: every method may be called from any thread concurrently.
// Errors: methods that can fail return `Result`/`Status` whose message is the system's description
// of the failure (it may reach the interface unchanged, e.g. "Failed to open System Settings: {}").
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/clock.hpp"
#include "util/error.hpp"

namespace holvanta {

// The application in front of the user.
struct FrontmostApp {
  std::string bundle_id;  // empty when the application has none
  std::string name;       // localised display name; may be empty
  std::string path;       // the application's bundle or executable path; may be empty
  int32_t pid = 0;
};

// One entry of the process table.
struct ProcessEntry {
  int32_t pid = 0;
  int32_t uid = -1;   // owner, -1 when unknown
  std::string name;   // the process name as the process table gives it
};

// The login session as the display server reports it.
struct SessionState {
  bool screen_locked = false;
  bool on_console = true;
};

// A process that holds a power assertion against display sleep (a video or a call playing).
struct PowerAssertionHolder {
  int32_t pid = 0;
  std::string executable_path;  // empty when the path cannot be read
};

// An installed application as the scan finds it.
struct InstalledAppEntry {
  std::string bundle_id;
  std::string name;
  std::string path;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Applications and processes -------------------------------------------------------------
  // The frontmost application; none when there is none or it cannot be determined.
  virtual std::optional<FrontmostApp> frontmost_app() = 0;
  // Applications with a user interface that run in this session (the frontmost among them).
  virtual std::vector<FrontmostApp> running_apps() = 0;
  // Every process of the process table; empty when the table cannot be read.
  virtual std::vector<ProcessEntry> processes() = 0;
  // Process ids of the running applications with this bundle identifier; empty when none.
  virtual std::vector<int32_t> pids_for_bundle_id(const std::string& bundle_id) = 0;
  // Asks an application to end at once (the application-level force quit). Error: refused or gone.
  virtual Status force_terminate(int32_t pid) = 0;
  // Sends the kill signal to one process. Error: the system's description (no such process,
  // not permitted, or refused by the platform's own safety rules).
  virtual Status kill_process(int32_t pid) = 0;
  // The agent's own process id.
  virtual int32_t own_pid() const = 0;

  // --- Session --------------------------------------------------------------------------------
  // Seconds since the last keyboard or pointer input; none when it cannot be read.
  virtual std::optional<double> idle_seconds() = 0;
  // The login session's state; none when it cannot be read (callers treat none as unlocked and
  // on console).
  virtual std::optional<SessionState> session_state() = 0;
  // The holders of display-sleep power assertions; none when the assertions cannot be read.
  virtual std::optional<std::vector<PowerAssertionHolder>> display_sleep_assertion_holders() = 0;

  // --- Accessibility --------------------------------------------------------------------------
  // Whether the agent may read other applications' user-interface elements (no prompt).
  virtual bool accessibility_trusted() = 0;
  // Asks the system to prompt the user for accessibility trust; the answer is not awaited.
  virtual void prompt_accessibility_trust() = 0;
  // Opens the system settings where accessibility trust is granted. Error: the settings could not
  // be opened, with the system's description.
  virtual Status open_accessibility_settings() = 0;
  // The text of the focused address field of the browser with this process id; none when there is
  // no such field, no trust, or it cannot be read.
  virtual std::optional<std::string> browser_address_field(int32_t pid) = 0;

  // --- Session requests (fire and forget: outcomes are not reported) ---------------------------
  virtual void request_logout() = 0;
  virtual void request_shutdown() = 0;

  // --- Host -----------------------------------------------------------------------------------
  virtual std::string host_name() = 0;
  // When the machine last started; none when it cannot be read.
  virtual std::optional<WallTime> boot_time() = 0;
  // Whether the user belongs to the administrators' group; none when that cannot be determined.
  virtual std::optional<bool> user_is_admin() = 0;
  // The installed applications; empty when none can be found. Blocking: call off the main thread.
  virtual std::vector<InstalledAppEntry> installed_apps() = 0;

  // --- Files ----------------------------------------------------------------------------------
  // The user's home directory; none when it cannot be found.
  virtual std::optional<std::filesystem::path> home_dir() = 0;
  // Where holvanta.db lives. Error: the directory cannot be resolved.
  virtual Result<std::filesystem::path> data_dir() = 0;
  // Where the two log files live. Error: the directory cannot be resolved.
  virtual Result<std::filesystem::path> log_dir() = 0;
  // Removes the launch-agent file that older versions installed under the home directory (after
  // unloading it where the platform has a loader). Silent: the outcome is not reported.
  virtual void remove_legacy_launch_agent() = 0;
};

// The launch-agent file of older versions, relative to the home directory.
inline constexpr const char* kLegacyLaunchAgentPath = "Library/LaunchAgents/com.quarnivel.holvanta.plist";

}  // namespace holvanta
