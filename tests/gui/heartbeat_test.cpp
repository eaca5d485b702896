// The whole program killed outright while a child's timer runs: the heartbeat it kept while running
// is all the next start has to close the session with, so at most its last ten seconds are lost and
// nothing after the kill is counted.
//
//   holvanta_heartbeat_test <path of holvanta_program_under_test>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

#include "process_support.hpp"
#include "program_store.hpp"
#include "session_mocks.hpp"
#include "temp_home.hpp"
#include "window_test.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;

namespace {

// The first usage log of the store.
std::optional<StoredUsageLog> first_usage_log(const fs::path& data_dir) {
  const auto logs = stored_usage_logs(data_dir);
  if (logs.empty()) return std::nullopt;
  return logs.front();
}

}  // namespace

int main(int argc, char** argv) {
  WindowTest t(argc, argv);
  if (t.failed()) return t.failed();
  Checks check;
  const fs::path data = t.temp->program_data();
  SessionMocks session;
  check(session.ok(), "the mock logind and session manager run");
  check(store_profile(data, "heartbeat-child", "heartbeat"),
        "the store holds the child's profile, which the page logs in and starts the timer for");

  pid_t agent = start_program(t.program);
  check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStartDeadline), "the program starts");
  // Two heartbeats after the log opened show the ten-second beat running, not only the opening.
  std::optional<StoredUsageLog> running;
  check(eventually(
            [&] {
              running = first_usage_log(data);
              return running && !running->end && running->last_seen && *running->last_seen >= running->start + 20s;
            },
            kStartDeadline),
        "the timer's usage log stays open and its heartbeat moves on while the program runs");

  kill(agent, SIGKILL);
  int status = 0;
  waitpid(agent, &status, 0);
  const auto killed_at = std::chrono::system_clock::now();
  const auto at_kill = first_usage_log(data);
  check(at_kill && !at_kill->end && at_kill->last_seen, "kill -9 leaves the log open with its last heartbeat");
  if (at_kill && at_kill->last_seen) {
    const auto lost = std::chrono::duration_cast<std::chrono::milliseconds>(killed_at - *at_kill->last_seen);
    std::cout << "time since the last heartbeat at the kill: " << lost.count() << " ms" << std::endl;
    // Ten seconds, and room for a beat that a loaded machine runs late.
    check(lost <= 14s, "the last heartbeat is at most ten seconds (and a tick's work) old at the kill");
  }

  agent = start_program(t.program);
  std::optional<StoredUsageLog> closed;
  check(eventually(
            [&] {
              closed = first_usage_log(data);
              return closed && closed->end.has_value();
            },
            kStartDeadline),
        "the next start closes the interrupted log");
  if (at_kill && at_kill->last_seen && closed && closed->end) {
    check(closed->id == at_kill->id && *closed->end == *at_kill->last_seen,
          "it ends at the last heartbeat: nothing after the kill counts");
    const double expected =
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::seconds>(*at_kill->last_seen - at_kill->start).count()) /
        60.0;
    std::cout << "counted " << closed->minutes << " min, expected " << expected << " min" << std::endl;
    check(closed->minutes > 0 && std::abs(closed->minutes - expected) < 1e-6,
          "the minutes from the timer's start up to the last heartbeat count");
  }
  kill(agent, SIGTERM);
  check(wait_exit(agent, kStepDeadline).has_value(), "the second run ends when asked");
  return check.finish();
}
