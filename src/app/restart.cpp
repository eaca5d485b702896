#include "app/restart.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/process_state.hpp"
#include "update/replace.hpp"
#include "update/self_update.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

extern char** environ;

namespace holvanta {
namespace {

namespace fs = std::filesystem;

struct SpawnAttr {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnAttr() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    // The child starts with no blocked signals and the default handlers of the ones we catch.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttr() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
};

Result<pid_t> spawn(const std::vector<std::string>& argv, bool null_streams) {
  if (argv.empty()) return fail("nothing to start", ErrorKind::Io);
  SpawnAttr sa;
  if (null_streams)
    for (int fd : {0, 1, 2})
      posix_spawn_file_actions_addopen(&sa.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0].c_str(), &sa.actions, &sa.attr, args.data(), environ);
  if (rc != 0) return fail(std::string(std::strerror(rc)), ErrorKind::Io, rc);
  return pid;
}

enum class Outcome { Confirmed, Ended, TimedOut };

Outcome watch(pid_t pid, const fs::path& previous, std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    std::error_code ec;
    if (!fs::exists(previous, ec)) return Outcome::Confirmed;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // It may have confirmed just before it ended.
      return fs::exists(previous, ec) ? Outcome::Ended : Outcome::Confirmed;
    }
    if (std::chrono::steady_clock::now() >= until) return Outcome::TimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

Status start_detached(const std::vector<std::string>& argv) {
  HV_CHECK(spawn(argv, true));
  return {};
}

void start_program_anew(const fs::path& exe, std::chrono::milliseconds deadline) {
  const fs::path previous = update::previous_path(exe);
  std::error_code ec;
  const bool after_update = fs::exists(previous, ec);
  auto pid = spawn({exe.string()}, false);
  if (!pid) {
    log::error(log_target::kAutoUpdate, "[AutoUpdate] the program could not be started: {}", pid.error().message);
  } else if (!after_update) {
    return;
  } else {
    Outcome outcome = watch(*pid, previous, deadline);
    if (outcome == Outcome::Confirmed) return;
    if (outcome == Outcome::TimedOut) {
      kill(*pid, SIGKILL);
      int status = 0;
      waitpid(*pid, &status, 0);
    }
    log::error(log_target::kAutoUpdate, "[AutoUpdate] the new version did not start; going back to the previous one");
  }
  if (!after_update) return;
  if (auto st = update::restore_previous(exe); !st) {
    log::error(log_target::kAutoUpdate, "[AutoUpdate] {}", st.error().message);
    return;
  }
  if (auto again = spawn({exe.string()}, false); !again)
    log::error(log_target::kAutoUpdate, "[AutoUpdate] the previous version could not be started: {}",
               again.error().message);
}

void hand_over(ProcessState* process, const std::function<void()>& start_new) {
  if (process) process->stop_services();
  start_new();
}

}  // namespace holvanta
