// The process table as /proc shows it, the application id scheme, and the rules that decide which
// processes the agent may kill.
//
// `read_process` reads one process's files; `identify_app` names a process by what really runs:
// its program is the resolved executable (/proc/<pid>/exe), or for an interpreter the script it
// runs, and the entries that may name it are the desktop entries whose Exec program is that same
// file (`DesktopIndex::ids_for_program`). Inputs the user chooses (the launcher's
// GIO_LAUNCHED_DESKTOP_FILE for that very pid, a unit name such as "app-gnome-org.gnome.Foo-1234.scope",
// the window class) only choose among those entries; they never name another program. The id:
//   1. a Flatpak sandbox (its cgroup, with the sandbox's /.flatpak-info in the process's root): the
//      Flatpak application id;
//   2. a Snap (its cgroup, with the program under /snap/<snap>/): "<snap>_<app>", the snap's
//      desktop entry id, when that entry exists;
//   3. the entry the launcher, then the unit, then the window class names, when it starts this
//      program; else the first entry that starts it (those whose Exec is the program itself before
//      wrappers);
//   4. otherwise the program's file name.
// Every other of those ids (the program's file name, the other entries) is an alias: the same
// program goes by each, so a rule for any of them finds it. The display name is the id's entry's
// Name, else the window class (empty when neither: callers fall back to the id).
//
// `kill_refusal` is the agent's safety rule for signals, as a pure function of what was read: the
// session's own processes are those found by identity (`KillContext::session_pids`), never by a
// name, which a child can give any program.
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
  std::string exe;  // link target of /proc/<pid>/exe; empty when unreadable
  std::vector<std::string> argv;
  std::string cgroup;            // raw /proc/<pid>/cgroup
  std::string environ;           // raw /proc/<pid>/environ; empty when unreadable or not asked for
  std::string cwd;               // link target of /proc/<pid>/cwd, for a script named relatively
  bool flatpak_sandbox = false;  // a Flatpak cgroup and /.flatpak-info in the process's root

  procfs::ProgramName program() const { return procfs::program_name(exe, argv, comm); }
};

// Reads one process; none when it is gone or its stat cannot be parsed. `full` also reads what the
// id scheme needs (cgroup, environment, working folder, sandbox).
std::optional<ProcessFacts> read_process(int32_t pid, bool full);
// Whether the process `facts` were read from still runs what they say: the same start time, and
// the same name, executable and arguments (an exec keeps the pid and the start time). Three reads
// instead of a full `read_process`.
bool still_same_process(const ProcessFacts& facts);
// The process's program as a canonical path (`ProcessFacts::program`, a relative script found from
// its working folder, links resolved); empty when it cannot be found.
std::string program_file(const ProcessFacts& process);
// The numeric entries of /proc.
std::vector<int32_t> list_pids();
// Now, on the clock of `ProcessFacts::start_time` (clock ticks after boot).
uint64_t boot_ticks_now();

struct AppIdentity {
  std::string bundle_id;
  std::string name;
  std::string path;
  std::vector<std::string> aliases;  // the other ids of the same program

  bool goes_by(const std::string& id) const;
};
AppIdentity identify_app(const ProcessFacts& process, const std::string& wm_class, DesktopIndex& desktop);

// What the safety rule needs besides the target itself.
struct KillContext {
  int32_t own_pid = 0;
  int32_t own_uid = 0;
  std::map<int32_t, int32_t> parent_of;  // pid -> ppid for the whole table
  // The processes that serve this session, found by identity: the display server the agent is
  // connected to, the session bus, the service manager, the session leader, and the window
  // manager, desktop shell and session manager that ran before the agent.
  std::set<int32_t> session_pids;
};

// Why `target` must not be signalled; none when it may be. Refused: pid 1 or lower, the agent, its
// ancestors and descendants, another user's (or an unknown owner's) process, and the session's own
// processes.
std::optional<std::string> kill_refusal(const ProcessFacts& target, const KillContext& context);

}  // namespace holvanta
