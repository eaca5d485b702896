// Starting processes of the program's own: a detached helper, and the program anew when the shell
// restarts it.
//
// - `start_detached`: starts argv[0] with its arguments, standard streams on the null device, and
//   does not wait for it. Errors: the system's text when it cannot be started.
// - `start_program_anew`: starts the installed program `exe` (standard streams inherited). When an
//   update kept the previous version beside it (update/replace.hpp), the new program must confirm
//   its start by removing that version: until then this waits, and when the new program ends first
//   or has not confirmed within `deadline` it is stopped, the previous version is put back and
//   started instead. Logged under "[AutoUpdate]". Runs on the thread that ends the process, after
//   the shell has let go of its windows and the single-instance lock.
// - `hand_over`: the restart's hand-over. Stops and joins this process's background services (the
//   sync scheduler, the doorbell, the ticking threads) before `start_new` runs, so that they never
//   work beside the new program while this one waits for its confirmation. `process` may be null
//   (nothing to stop).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace holvanta {

Status start_detached(const std::vector<std::string>& argv);

inline constexpr std::chrono::seconds kNewProgramDeadline{30};

void start_program_anew(const std::filesystem::path& exe, std::chrono::milliseconds deadline = kNewProgramDeadline);

class ProcessState;
void hand_over(ProcessState* process, const std::function<void()>& start_new);

}  // namespace holvanta
