// The whole program, paired to the fake backend with a child logged in and the timer running, killed
// outright (SIGKILL) at random moments, over and over. After every kill the store is whole, the
// open usage log has lost at most one heartbeat interval, every closed log is unchanged from what
// earlier checks saw, no two logs overlap, and a log marked uploaded is in the backend once. Uploads
// are at least once: a kill between the backend storing a log and the agent marking it sent leaves
// it queued, and the next run sends it again (the rows carry no key the backend could match on).
// Such a log is allowed one more copy for each kill seen to cut its upload that way, and no other.
// At the end one more run uploads everything that stayed queued.
//
//   holvanta_kill_soak <program> [kills (default 10)] [seed]
#include <signal.h>
#include <sys/wait.h>
#include <algorithm>

#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fake_backend/fake_backend.hpp"
#include "process_support.hpp"
#include "session_mocks.hpp"
#include "store/database.hpp"
#include "store/device_config.hpp"
#include "store/profiles.hpp"
#include "store/sqlite.hpp"
#include "temp_home.hpp"
#include "util/clock.hpp"
#include "util/timefmt.hpp"
#include "wait.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;
using holvanta::WallTime;

namespace {

constexpr const char* kChild = "soak-child";
constexpr const char* kToken = "soak-device-token";
// The session guard's heartbeat, plus one tick and the time a loaded machine may take to run it.
constexpr auto kHeartbeatBound = 10s + 2s;

struct Log {
  int64_t id = 0;
  std::string start_text;
  WallTime start;
  std::optional<WallTime> last_seen;
  std::optional<WallTime> end;
  double minutes = 0;
  int synced = 0;
};

std::optional<WallTime> parsed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto t = holvanta::timefmt::parse_rfc3339(*text);
  if (!t) return std::nullopt;
  return *t;
}

struct Store {
  bool integrity_ok = false;
  std::vector<Log> logs;
  std::string error;
};

// Reads the store as the program left it, without the program's schema steps.
Store read_store(const fs::path& file) {
  Store out;
  auto conn = holvanta::sql::Connection::open(file);
  if (!conn) {
    out.error = conn.error().message;
    return out;
  }
  (void)conn->set_busy_timeout(5000);
  auto check = conn->query_one<std::string>("PRAGMA integrity_check", holvanta::sql::first_text);
  out.integrity_ok = check && *check == "ok";
  if (!out.integrity_ok) out.error = check ? *check : check.error().message;
  auto stmt = conn->prepare(
      "SELECT id, start_time, last_seen_at, end_time, COALESCE(duration_minutes, 0), synced FROM usage_logs ORDER BY "
      "id");
  if (!stmt) {
    out.error = stmt.error().message;
    return out;
  }
  while (auto more = stmt->step()) {
    if (!*more) break;
    Log log;
    auto start = stmt->text(1);
    auto start_time = start ? holvanta::timefmt::parse_rfc3339(*start) : holvanta::Result<WallTime>();
    if (!start || !start_time) {
      out.error = "unreadable usage log";
      return out;
    }
    log.id = *stmt->int64(0);
    log.start_text = *start;
    log.start = *start_time;
    log.last_seen = parsed(*stmt->opt_text(2));
    log.end = parsed(*stmt->opt_text(3));
    log.minutes = *stmt->real(4);
    log.synced = static_cast<int>(*stmt->int64(5));
    out.logs.push_back(log);
  }
  return out;
}

// Uploaded rows by their start instant (the upload writes it in UTC, the store with its offset).
std::map<WallTime, int> uploaded(const holvanta::testing::FakeBackend& backend) {
  std::map<WallTime, int> out;
  for (const auto& row : backend.table("usage_logs")) {
    if (!row.contains("start_time") || !row["start_time"].is_string()) continue;
    if (auto t = holvanta::timefmt::parse_rfc3339(row["start_time"].get<std::string>())) ++out[*t];
  }
  return out;
}

int copies_of(const std::map<WallTime, int>& rows, const Log& log) {
  auto it = rows.find(log.start);
  return it == rows.end() ? 0 : it->second;
}

struct Soak {
  Checks& check;
  holvanta::testing::FakeBackend& backend;
  std::map<int64_t, Log> closed;  // every closed log seen so far, as first seen
  std::chrono::milliseconds worst_loss{0};
  int kills_with_open_log = 0;
  std::map<int64_t, int> cut_uploads;  // per log: copies stored while it was still queued

  int copies_allowed(int64_t id) const {
    auto it = cut_uploads.find(id);
    return 1 + (it == cut_uploads.end() ? 0 : it->second);
  }

  // The checks after one kill at `killed_at`. Answers false at the first failure, naming it.
  bool after_kill(const Store& store, WallTime killed_at, int round) {
    const std::string at = " (kill " + std::to_string(round) + ")";
    if (!store.integrity_ok) return fail("the store passes integrity_check" + at + ": " + store.error);
    const auto backend_rows = uploaded(backend);
    std::optional<WallTime> previous_end;
    int open = 0;
    for (const auto& log : store.logs) {
      if (previous_end && log.start < *previous_end) return fail("usage logs never overlap" + at);
      if (!log.end) {
        ++open;
        const auto seen = log.last_seen.value_or(log.start);
        const auto lost = std::chrono::duration_cast<std::chrono::milliseconds>(killed_at - seen);
        worst_loss = std::max(worst_loss, lost);
        ++kills_with_open_log;
        if (lost > kHeartbeatBound)
          return fail("the open log lost at most a heartbeat interval" + at + ": " + std::to_string(lost.count()) +
                      " ms");
        continue;
      }
      previous_end = log.end;
      const double expected =
          static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(*log.end - log.start).count()) / 60.0;
      if (std::abs(log.minutes - expected) > 1e-6)
        return fail("a closed log counts its own span once" + at + ": log " + std::to_string(log.id));
      auto [it, fresh] = closed.emplace(log.id, log);
      if (!fresh && (it->second.end != log.end || it->second.minutes != log.minutes || it->second.start != log.start))
        return fail("a closed log never changes afterwards" + at + ": log " + std::to_string(log.id));
      const int copies = copies_of(backend_rows, log);
      // Every copy of a log that is still queued is an upload whose answer a kill cut.
      if (log.synced == 0) cut_uploads[log.id] = std::max(cut_uploads[log.id], copies);
      if (log.synced == 1 && (copies < 1 || copies > copies_allowed(log.id)))
        return fail("a log marked uploaded is in the backend once, or once more per cut upload" + at + ": log " +
                    std::to_string(log.id) + " has " + std::to_string(copies));
    }
    if (open > 1) return fail("at most one usage log is open" + at);
    for (const auto& [id, log] : closed) {
      bool still = false;
      for (const auto& l : store.logs) still = still || l.id == id;
      if (!still) return fail("no closed log is lost" + at + ": log " + std::to_string(id));
    }
    return true;
  }

  bool fail(const std::string& what) {
    check(false, what);
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: holvanta_kill_soak <program> [kills] [seed]\n";
    return 2;
  }
  const std::string program = argv[1];
  const int kills = argc > 2 ? std::stoi(argv[2]) : 10;
  const unsigned seed = argc > 3 ? static_cast<unsigned>(std::stoul(argv[3])) : std::random_device{}();
  std::cout << "kills " << kills << ", seed " << seed << std::endl;
  std::mt19937 random(seed);
  // Odd kills come at any moment from just after the fork (start-up, migrations, repair); even ones
  // at any moment of the first heartbeats once this run's timer counts, however slow the start.
  std::uniform_int_distribution<int> moment_ms(0, 15'000);
  std::uniform_int_distribution<int> counting_ms(0, 12'000);

  Checks check;
  TempHome temp;
  const fs::path data = temp.root / "data/com.quarnivel.holvanta";
  SessionMocks session;
  check(session.ok(), "the mock logind and session manager run");
  holvanta::testing::FakeBackend backend;
  const std::string device_id = backend.add_device(kToken);
  backend.add_profile("family-1", kChild, "heartbeat");
  {
    auto clock = holvanta::system_clock();
    auto db = holvanta::open_database(data);
    check(db && holvanta::upsert_profile(**db, kChild, "heartbeat", std::nullopt) &&
              holvanta::save_supabase_credentials(**db, *clock, backend.url(), backend.anon_key()) &&
              holvanta::save_device_registration(**db, *clock, device_id, kToken, std::string(kChild), "family-1"),
          "the store holds the paired device and the child's profile, which the page logs in and starts the timer for");
  }

  Soak soak{check, backend};
  bool ok = true;
  for (int round = 1; round <= kills && ok; ++round) {
    const auto forked_at = std::chrono::system_clock::now();
    pid_t agent = start_program(program);
    if (round % 2 == 0) {
      const bool counting = eventually(
          [&] {
            const auto store = read_store(data / "holvanta.db");
            for (const auto& log : store.logs)
              if (!log.end && log.start >= forked_at - 1s) return true;
            return false;
          },
          kStartDeadline);
      if (!counting) ok = soak.fail("the timer counts after start " + std::to_string(round));
    }
    // The random moment is the test's input, not a wait for something.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 2 == 0 ? counting_ms(random) : moment_ms(random)));
    kill(agent, SIGKILL);
    int status = 0;
    waitpid(agent, &status, 0);
    ok = soak.after_kill(read_store(data / "holvanta.db"), std::chrono::system_clock::now(), round) && ok;
  }
  check(ok, "every kill left a whole store, at most a heartbeat lost, and every closed log as it was");
  std::cout << "kills with a log open: " << soak.kills_with_open_log << ", worst loss " << soak.worst_loss.count()
            << " ms, closed logs " << soak.closed.size() << std::endl;
  check(soak.kills_with_open_log > 0, "some kills came while the timer was counting");

  // One last run: everything that stayed queued reaches the backend, once.
  pid_t agent = start_program(program);
  Store last;
  const bool delivered = eventually(
      [&] {
        last = read_store(data / "holvanta.db");
        if (!last.integrity_ok) return false;
        const auto rows = uploaded(backend);
        for (const auto& log : last.logs) {
          if (!log.end) continue;  // this run's own log
          const int copies = copies_of(rows, log);
          if (log.synced != 1 || copies < 1 || copies > soak.copies_allowed(log.id)) return false;
        }
        return !last.logs.empty();
      },
      kStartDeadline);
  check(delivered, "after the kills every closed log is uploaded, once or once more per cut upload");
  if (!delivered) {
    for (const auto& log : last.logs) {
      std::cout << "  log " << log.id << " start " << log.start_text << " closed " << log.end.has_value() << " synced "
                << log.synced << " in backend " << copies_of(uploaded(backend), log) << std::endl;
    }
  }
  kill(agent, SIGTERM);
  check(wait_exit(agent, 30s).has_value(), "the last run ends when asked");
  return check.finish();
}
