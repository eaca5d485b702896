// The relaunch helper that reopens an application bundle after an update when the shell's own
// restart did not bring the new program up.
//
// It applies only to a program inside a bundle: `find_app_bundle` walks from the executable towards
// the root and answers the first path whose last component has the extension "app" after a
// non-empty stem, skipping ".." components. A program outside any bundle (every installation on
// Linux) gets no helper. `relaunch_helper_args` builds the command: "/bin/sh" "-c" <script>
// "holvanta-relaunch" <pid> <executable> <bundle> "15". The script waits for the old process to end
// (killing it after the fifteenth second), waits 4 more seconds and reopens the bundle unless a
// process whose command line begins with the executable's path is already running. Pure functions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace holvanta::update {

inline constexpr const char* kRelaunchScript =
    "i=0\n"
    "while kill -0 \"$1\" 2>/dev/null; do\n"
    "  if [ \"$i\" -ge \"$4\" ]; then kill -9 \"$1\" 2>/dev/null; break; fi\n"
    "  sleep 1\n"
    "  i=$((i+1))\n"
    "done\n"
    "sleep 4\n"
    "/usr/bin/pgrep -f \"^$2\" >/dev/null 2>&1 || /usr/bin/open \"$3\"\n";

std::optional<std::filesystem::path> find_app_bundle(const std::filesystem::path& executable);

std::vector<std::string> relaunch_helper_args(int pid, const std::filesystem::path& executable,
                                              const std::filesystem::path& bundle);

}  // namespace holvanta::update
