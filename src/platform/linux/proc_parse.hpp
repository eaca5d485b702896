// Pure readers of what /proc says about one process: value in, value out, no file access.
//
// Each takes the raw text (or bytes) of one /proc file and returns what it found; malformed input
// gives none or an empty value, never an exception. LinuxPlatform does the reading; these are the
// parts worth testing from tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace holvanta::procfs {

// From /proc/<pid>/stat.
struct StatFields {
  std::string comm;  // the kernel's short name (at most 15 bytes), between the parentheses
  char state = '?';
  int32_t ppid = 0;
  uint64_t start_time = 0;  // clock ticks after boot
};
// The comm field may hold spaces and parentheses: it runs to the last ')' of the text.
std::optional<StatFields> parse_stat(std::string_view text);

// From /proc/<pid>/status: the real user id ("Uid:" first column).
std::optional<int32_t> parse_status_uid(std::string_view text);

// NUL-separated lists: /proc/<pid>/cmdline and /proc/<pid>/environ.
std::vector<std::string> split_nul(std::string_view bytes);
// The value of `name` in an environ block; none when absent.
std::optional<std::string> environ_value(std::string_view environ_bytes, std::string_view name);

// What a process's control groups (/proc/<pid>/cgroup) say about the application it belongs to.
struct CgroupApp {
  enum class Kind { None, Flatpak, Snap, Unit };
  Kind kind = Kind::None;
  // Flatpak: the application id; Snap: "<snap>_<app>" (the snap's desktop entry id);
  // Unit: the application id in a systemd unit named the XDG way
  // ("app[-<launcher>]-<id>[-<random>].scope", "app[-<launcher>]-<id>[@<random>].service"),
  // with "\x2d" escapes undone.
  std::string id;
};
CgroupApp parse_cgroup_app(std::string_view cgroup_text);

// The file name of a path: what follows the last '/'.
std::string base_name(std::string_view path);

// True for a program that runs scripts (shells, python, perl, node, ...), whose own name says
// nothing about the application.
bool is_interpreter(std::string_view program_name);

// The name and path that name a process's program: the executable's, or for an interpreter the
// script's. `exe` is the link target of /proc/<pid>/exe (empty when unreadable, e.g. another
// user's process, when argv[0] stands in for it), `comm` the stat name as the last resort. Whether
// it is an interpreter follows the executable alone, never argv[0], which the starter chooses.
struct ProgramName {
  std::string name;
  std::string path;
};
ProgramName program_name(std::string_view exe, const std::vector<std::string>& argv, std::string_view comm);

}  // namespace holvanta::procfs
