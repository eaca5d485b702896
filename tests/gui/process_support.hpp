// Starting the program under test and waiting for it, for the whole-program window tests.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "wait.hpp"

namespace holvanta::guitest {

// The one argument a window-test program takes, the path of what it tests; nullopt after the usage
// line when it is missing (the test then ends with 2).
inline std::optional<std::string> path_under_test(int argc, char** argv, const char* what) {
  if (argc >= 2) return std::string(argv[1]);
  const std::string self = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "test";
  std::cerr << "usage: " << self << " " << what << "\n";
  return std::nullopt;
}

// Prints one PASS or FAIL line a check and counts the failures.
class Checks {
 public:
  void operator()(bool ok, const std::string& what) {
    std::cout << (ok ? "PASS " : "FAIL ") << what << std::endl;
    if (!ok) ++failures_;
  }
  int finish() const {
    std::cout << (failures_ == 0 ? "all checks passed" : std::to_string(failures_) + " checks failed") << std::endl;
    return failures_ > 0 ? 1 : 0;
  }

 private:
  int failures_ = 0;
};

// Starts `program`; its standard output and error go to the files given (appended), else to ours.
inline pid_t start_program(const std::string& program, const std::filesystem::path& out = {},
                           const std::filesystem::path& err = {}) {
  // Nothing is allocated after the fork: other threads of this process (a fake backend) may hold
  // the allocator's locks at that moment.
  const std::pair<const char*, int> redirects[] = {{out.empty() ? nullptr : out.c_str(), 1},
                                                   {err.empty() ? nullptr : err.c_str(), 2}};
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [path, fd] : redirects) {
      if (!path) continue;
      const int f = open(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (f < 0 || dup2(f, fd) < 0) _exit(127);
      close(f);
    }
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The lines of a file that contain `text`.
inline std::vector<std::string> lines_with(const std::filesystem::path& file, const std::string& text) {
  std::vector<std::string> found;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) found.push_back(line);
  return found;
}

// The child of `parent` started first whose command name (/proc's, at most 15 characters) is
// `comm`; nullopt when there is none.
inline std::optional<pid_t> first_child_named(pid_t parent, const std::string& comm) {
  std::optional<pid_t> found;
  unsigned long long found_start = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;
    // "pid (comm) state ppid ... starttime ...": the name may hold blanks and brackets, so it ends
    // at the last ')'; the start time is the 20th field after it.
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    if (fields.size() < 20 || stat.substr(open + 1, close - open - 1) != comm) continue;
    if (std::stoi(fields[1]) != parent) continue;
    const unsigned long long start = std::stoull(fields[19]);
    if (!found || start < found_start) {
      found = std::stoi(stat.substr(0, open));
      found_start = start;
    }
  }
  return found;
}

// How a process ended: its exit status, or -1 when a signal ended it.
inline int exit_status_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The exit status of `pid` once it ended within `timeout`; nullopt (the process left running) if not.
inline std::optional<int> exited_within(pid_t pid, std::chrono::milliseconds timeout) {
  std::optional<int> ended;
  eventually(
      [&] {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) ended = exit_status_of(status);
        return r != 0;  // ended, or no child of ours to wait for
      },
      timeout);
  return ended;
}

// The exit status of `pid` once it ended within `timeout`; nullopt (and the process killed) if not.
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
  if (auto status = exited_within(pid, timeout)) return status;
  int status = 0;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return std::nullopt;
}

}  // namespace holvanta::guitest
