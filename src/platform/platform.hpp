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
// Time limits: a read that asks another process (display server, session manager, a browser) waits
// a bounded time and then answers as if the service were not there.
// Errors: methods that can fail return `Result`/`Status` whose message is the system's description
// of the failure (it may reach the interface unchanged, e.g. "Failed to open System Settings: {}").
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/clock.hpp"
#include "util/error.hpp"

namespace holvanta {

// Application ids. Every application the platform reports carries a `bundle_id`: the text that
// the monitor puts into "mac:bundle:{}". One scheme serves the application in front, the running
// list, the kill by bundle id and the installed list, so an id seen in one of them finds the same
// application in the others. On Linux it follows what really runs: the desktop entry id without
// ".desktop" of an entry that starts the process's executable, else the program's file name (for a
// script run by an interpreter, the script's); see src/platform/linux/process_table.hpp. The same
// program may go by other ids too (`aliases`: its file name, other entries that start it): a rule
// or a kill for any of them reaches it.

// The application in front of the user.
struct FrontmostApp {
  std::string bundle_id;             // empty when the application has none
  std::string name;                  // localised display name; may be empty
  std::string path;                  // the application's bundle or executable path; may be empty
  int32_t pid = 0;                   // 0 when no process can be vouched for
  uint64_t start_time = 0;           // the process's start time with `pid` (see `ProcessEntry`); 0 when unknown
  std::vector<std::string> aliases;  // the other ids the same application goes by
};

// One entry of the process table. `pid` with `start_time` names one process for its whole life: a
// kill is sent only when both still match, so a reused pid is never signalled.
struct ProcessEntry {
  int32_t pid = 0;
  int32_t uid = -1;         // owner, -1 when unknown
  uint64_t start_time = 0;  // when the process started, in clock ticks after boot; 0 when unknown
  std::string name;         // the program's file name (the executable's, or a script's)
  int32_t ppid = 0;         // the parent's pid; 0 when unknown
};

// The login session as the session manager reports it.
struct SessionState {
  bool screen_locked = false;
  bool on_console = true;
  bool preparing_for_sleep = false;  // the machine is about to sleep: count it as locked
  // `screen_locked` rests on a flag the session's own user may set (logind's LockedHint) and no
  // screen locker shows the lock (no screen saver active): the caller may doubt it.
  bool locker_unseen = false;
};

// A process that keeps the display awake on purpose (a video or a call playing).
struct PowerAssertionHolder {
  int32_t pid = 0;
  std::string executable_path;  // the program's path (a script's for an interpreter); empty when unreadable
};

// What reading a browser's address field found.
struct AddressFieldRead {
  enum class Outcome {
    NoAccess,    // the browser's user interface cannot be reached (no accessibility, no focused window)
    Unreadable,  // reached, but no address field was found, it has the keyboard focus, or holds no text
    Text,        // `text` is the field's value
  };
  Outcome outcome = Outcome::NoAccess;
  std::string text;
};

// An installed application as the scan finds it, in the order of preference: when two entries
// share a `bundle_id`, the earlier one is the one to keep.
struct InstalledAppEntry {
  std::string bundle_id;
  std::string name;                      // chosen by the source's own name rule
  std::optional<std::string> publisher;  // e.g. an Info.plist's CFBundleGetInfoString
  std::string path;                      // the bundle, or the entry's program; empty when not valid UTF-8
  std::string icon;                      // a desktop entry's Icon (a theme name or a file); empty when none
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Applications and processes -------------------------------------------------------------
  // The frontmost application; none when there is none or it cannot be determined.
  virtual std::optional<FrontmostApp> frontmost_app() = 0;
  // The applications with a window of their own in this session, one entry per window's process
  // (the same application may appear more than once).
  virtual std::vector<FrontmostApp> running_apps() = 0;
  // Every process of the process table; empty when the table cannot be read.
  virtual std::vector<ProcessEntry> processes() = 0;
  // The processes of the running application(s) with this bundle id (as their id or an alias);
  // empty when none.
  virtual std::vector<ProcessEntry> processes_for_bundle_id(const std::string& bundle_id) = 0;
  // Of `ids`, those whose programs the process `pid` (started at `start_time`) runs under another
  // name: an id's programs are the executables it resolves to (its desktop entry's program, a
  // program of that name on the search path), and the process runs one when its own program file
  // is that very file (a hard link) or a copy of it (the same content). Empty when the process is
  // gone or its file cannot be read. May read a file whole the first time it is compared (a file is
  // hashed once while it stays unchanged); call off the main thread.
  virtual std::vector<std::string> ids_of_same_program(int32_t pid, uint64_t start_time,
                                                       const std::vector<std::string>& ids) = 0;
  // Ends an application's process at once (the application-level force quit). Error: refused (a
  // protected process), gone, or the system's description.
  virtual Status force_terminate(const ProcessEntry& process) = 0;
  // Sends the kill signal to one process read from `processes()`. Refused (an error saying why) for
  // pid 1 or lower, the agent itself, its children and ancestors, other users' processes and the
  // session's own processes, found by identity, never by name (the display server the agent is
  // connected to, the session bus, the service manager, the session leader; the window manager, the
  // desktop shell and session manager when they ran before the agent, since a later program may
  // claim their places), and when the pid no longer names the process that was
  // read (its start time differs). Success only once the process has ended: one that outlives the
  // signal for a short while (held by the kernel: frozen, or waiting on a file system that does not
  // answer) is an error saying so.
  virtual Status kill_process(const ProcessEntry& process) = 0;
  // The agent's own process id.
  virtual int32_t own_pid() const = 0;

  // --- Session --------------------------------------------------------------------------------
  // Seconds since the last keyboard or pointer input; none when it cannot be read.
  virtual std::optional<double> idle_seconds() = 0;
  // The login session's state; none when it cannot be read (callers treat none as unlocked and
  // on console).
  virtual std::optional<SessionState> session_state() = 0;
  // The processes that keep the display awake on purpose (media playing); none when that cannot
  // be read.
  virtual std::optional<std::vector<PowerAssertionHolder>> display_sleep_assertion_holders() = 0;

  // --- Accessibility --------------------------------------------------------------------------
  // Whether the agent may read other applications' user-interface elements (no prompt).
  virtual bool accessibility_trusted() = 0;
  // Asks the system to prompt the user for accessibility trust; the answer is not awaited.
  virtual void prompt_accessibility_trust() = 0;
  // Opens the system settings where accessibility trust is granted. Error: the settings could not
  // be opened, with the system's description.
  virtual Status open_accessibility_settings() = 0;
  // The address field of the focused window of the browser with this process id. Time-limited:
  // a browser that does not answer reads as `NoAccess`.
  virtual AddressFieldRead browser_address_field(int32_t pid) = 0;

  // --- Session requests ----------------------------------------------------------------------
  // Each returns at once. `done` (may be empty) hears later, on any thread, whether the system took
  // the request: an error, with the system's text, when it refused it or could not be asked. A
  // request it took ends the session or the machine.
  using SessionRequestDone = std::function<void(const Status&)>;
  virtual void request_logout(SessionRequestDone done) = 0;
  virtual void request_shutdown(SessionRequestDone done) = 0;

  // --- Host -----------------------------------------------------------------------------------
  virtual std::string host_name() = 0;
  // When the machine last started; none when it cannot be read.
  virtual std::optional<WallTime> boot_time() = 0;
  // Whether the user belongs to the administrators' group; none when that cannot be determined.
  virtual std::optional<bool> user_is_admin() = 0;
  // The installed applications in order of preference (see `InstalledAppEntry`); empty when none
  // can be found. Blocking: call off the main thread.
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
