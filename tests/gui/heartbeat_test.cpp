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
#include "session_mocks.hpp"
#include "store/database.hpp"
#include "store/profiles.hpp"
#include "store/sqlite.hpp"
#include "temp_home.hpp"
#include "util/timefmt.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;

namespace {

struct UsageLog {
  int64_t id = 0;
  holvanta::WallTime start;
  std::optional<holvanta::WallTime> last_seen;
  std::optional<holvanta::WallTime> end;
  double minutes = 0;
};

std::optional<holvanta::WallTime> parsed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto t = holvanta::timefmt::parse_rfc3339(*text);
  if (!t) return std::nullopt;
  return *t;
}

// The first usage log of the store, read without the program's schema steps (it may be running).
std::optional<UsageLog> first_usage_log(const fs::path& data_dir) {
  auto conn = holvanta::sql::Connection::open(data_dir / "holvanta.db");
  if (!conn) return std::nullopt;
  (void)conn->set_busy_timeout(2000);
  auto row = conn->query_optional<UsageLog>(
      "SELECT id, start_time, last_seen_at, end_time, COALESCE(duration_minutes, 0) FROM usage_logs ORDER BY id LIMIT 1",
      [](const holvanta::sql::Statement& s) -> holvanta::Result<UsageLog> {
        UsageLog log;
        auto id = s.int64(0);
        auto start = s.text(1);
        auto seen = s.opt_text(2);
        auto end = s.opt_text(3);
        auto minutes = s.real(4);
        if (!id || !start || !seen || !end || !minutes) return holvanta::fail("unreadable usage log");
        auto start_time = holvanta::timefmt::parse_rfc3339(*start);
        if (!start_time) return std::unexpected(start_time.error());
        log.id = *id;
        log.start = *start_time;
        log.last_seen = parsed(*seen);
        log.end = parsed(*end);
        log.minutes = *minutes;
        return log;
      });
  if (!row || !*row) return std::nullopt;
  return **row;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: holvanta_heartbeat_test <program>\n";
    return 2;
  }
  const std::string program = argv[1];
  Checks check;
  TempHome temp;
  const fs::path data = temp.root / "data/com.quarnivel.holvanta";
  DisplayWatch display;
  if (!display.ok()) {
    std::cout << "FAIL no display" << std::endl;
    return 1;
  }
  SessionMocks session;
  check(session.ok(), "the mock logind and session manager run");
  {
    auto db = holvanta::open_database(data);
    check(db && holvanta::upsert_profile(**db, "heartbeat-child", "heartbeat", std::nullopt).has_value(),
          "the store holds the child's profile, which the page logs in and starts the timer for");
  }

  pid_t agent = start_program(program);
  check(display.wait_until([&] { return display.mapped("main") == true; }, kStartDeadline), "the program starts");
  // Two heartbeats after the log opened show the ten-second beat running, not only the opening.
  std::optional<UsageLog> running;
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

  agent = start_program(program);
  std::optional<UsageLog> closed;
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
    const double expected = static_cast<double>(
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
