// The process table as /proc shows it, the application id scheme, and the rules that decide which
// processes the agent may kill.
//
// `read_process` reads one process's files; `identify_app` maps a process (and, when it owns a
// window, the window's class) to the id the platform reports. The scheme, first match wins:
//   1. a Flatpak sandbox (its cgroup): the Flatpak application id;
//   2. a Snap (its cgroup): "<snap>_<app>", the snap's desktop entry id, when that entry exists;
//   3. GIO_LAUNCHED_DESKTOP_FILE in the environment, set by the launcher for this very pid;
//   4. a systemd unit named after an application ("app-gnome-org.gnome.Foo-1234.scope") whose id
//      is an installed desktop entry;
//   5. the window class matched against desktop entries (StartupWMClass, or the id);
//   6. otherwise the program's file name: the executable's, or the script's for an interpreter.
// The display name is the entry's Name, else the window class (empty when neither: callers fall
// back to the id).
//
// `kill_refusal` is the agent's safety rule for signals, as a pure function of what was read.
//
// Thread safety: free functions; `DesktopIndex` is thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/desktop_entry.hpp"
#include "platform/linux/proc_parse.hpp"

namespace holvanta {

struct ProcessFacts {
  int32_t pid = 0;
  int32_t ppid = 0;
  int32_t uid = -1;
  uint64_t start_time = 0;
  std::string comm;
  std::string exe;                // link target of /proc/<pid>/exe; empty when unreadable
  std::vector<std::string> argv;
  std::string cgroup;             // raw /proc/<pid>/cgroup
  std::string environ;            // raw /proc/<pid>/environ; empty when unreadable or not asked for

  procfs::ProgramName program() const { return procfs::program_name(exe, argv, comm); }
};

// Reads one process; none when it is gone or its stat cannot be parsed. `full` also reads what the
// id scheme needs (cgroup, environment).
std::optional<ProcessFacts> read_process(int32_t pid, bool full);
// The numeric entries of /proc.
std::vector<int32_t> list_pids();

struct AppIdentity {
  std::string bundle_id;
  std::string name;
  std::string path;
};
AppIdentity identify_app(const ProcessFacts& process, const std::string& wm_class, DesktopIndex& desktop);

// What the safety rule needs besides the target itself.
struct KillContext {
  int32_t own_pid = 0;
  int32_t own_uid = 0;
  std::map<int32_t, int32_t> parent_of;  // pid -> ppid for the whole table
  std::set<int32_t> session_pids;        // e.g. the window manager, as the display tells it
};

// Why `target` must not be signalled; none when it may be. Refused: pid 1 or lower, the agent, its
// ancestors and descendants, another user's (or an unknown owner's) process, a listed session pid,
// and the session's own programs (display servers, message buses, the user's service manager).
std::optional<std::string> kill_refusal(const ProcessFacts& target, const KillContext& context);

}  // namespace holvanta
