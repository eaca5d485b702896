// What the agent costs while nobody touches the machine: the whole program on a private desktop
// (Xvfb, openbox, mocked logind and a paused media player), a child's timer running, measured over
// a stretch of idle time. Figures: CPU time as a share of one core, and wake-ups per second (the
// voluntary and involuntary context switches of every thread), in all and per thread.
//
//   bench_idle_agent <path of holvanta_program_under_test>
//   HOLVANTA_IDLE_BENCH_SECONDS  length of the measured stretch (default 600)
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/desktop_world.hpp"
#include "gui/process_support.hpp"
#include "gui/temp_home.hpp"
#include "store/database.hpp"
#include "store/profiles.hpp"
#include "store/sqlite.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;

namespace {

struct ThreadCounts {
  std::string name;
  long long switches = 0;  // voluntary + involuntary
};

struct Sample {
  std::chrono::steady_clock::time_point at;
  double cpu_seconds = 0;               // user + system, all threads
  std::map<int, ThreadCounts> threads;  // by thread id
};

std::optional<std::string> slurp(const fs::path& p) {
  std::ifstream in(p);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::optional<Sample> sample(pid_t pid) {
  Sample out;
  out.at = std::chrono::steady_clock::now();
  auto stat = slurp(fs::path("/proc") / std::to_string(pid) / "stat");
  if (!stat) return std::nullopt;
  // Fields after the command name, which may hold spaces: utime and stime are the 14th and 15th.
  std::istringstream rest(stat->substr(stat->rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  out.cpu_seconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    auto status = slurp(task.path() / "status");
    if (!status) continue;  // the thread ended meanwhile
    ThreadCounts t;
    std::istringstream lines(*status);
    std::string line;
    while (std::getline(lines, line)) {
      auto value = line.substr(line.find(':') + 1);
      value.erase(0, value.find_first_not_of(" \t"));
      if (line.starts_with("Name:")) t.name = value;
      if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
        t.switches += std::stoll(value);
      }
    }
    out.threads[std::stoi(task.path().filename().string())] = t;
  }
  return out;
}

bool timer_running(const fs::path& data_dir) {
  auto conn = holvanta::sql::Connection::open(data_dir / "holvanta.db");
  if (!conn) return false;
  (void)conn->set_busy_timeout(2000);
  auto n = conn->query_optional<int64_t>("SELECT COUNT(*) FROM usage_logs WHERE end_time IS NULL",
                                         holvanta::sql::first_int64);
  return n && *n && **n > 0;
}

void report_figures(FILE* out, pid_t agent, const Sample& before, const Sample& after, bool still_running) {
  const double wall = std::chrono::duration<double>(after.at - before.at).count();
  // Per thread name: unnamed threads carry the program's name; the main thread is told apart.
  long long switches = 0;
  std::map<std::string, std::pair<long long, int>> by_name;  // switches, threads
  for (const auto& [tid, t] : after.threads) {
    auto was = before.threads.find(tid);
    const long long d = t.switches - (was == before.threads.end() ? 0 : was->second.switches);
    switches += d;
    auto& entry = by_name[tid == agent ? std::string("(main thread)") : t.name];
    entry.first += d;
    entry.second += 1;
  }
  std::vector<std::pair<double, std::string>> rows;
  for (const auto& [name, e] : by_name) {
    rows.emplace_back(static_cast<double>(e.first) / wall, name + (e.second > 1 ? " x" + std::to_string(e.second) : ""));
  }
  std::sort(rows.rbegin(), rows.rend());
  std::fprintf(out, "idle agent, timer running, %.0f s measured%s\n", wall, still_running ? "" : " (TIMER STOPPED)");
  std::fprintf(out, "  CPU: %.3f%% of one core\n", 100.0 * (after.cpu_seconds - before.cpu_seconds) / wall);
  std::fprintf(out, "  wake-ups: %.2f per second in %zu threads\n", static_cast<double>(switches) / wall,
               after.threads.size());
  for (const auto& [rate, name] : rows) {
    if (rate >= 0.005) std::fprintf(out, "    %8.2f/s  %s\n", rate, name.c_str());
  }
  std::fflush(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: bench_idle_agent <holvanta_program_under_test>\n", stderr);
    return 2;
  }
  long seconds = 600;
  if (const char* s = std::getenv("HOLVANTA_IDLE_BENCH_SECONDS")) seconds = std::max(1L, std::atol(s));
  // The desktop's mocks and the agent talk on standard output and error; the figures go to the
  // original standard output alone.
  FILE* report = fdopen(dup(STDOUT_FILENO), "w");
  if (!report || !std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return 1;

  TempHome temp;
  PrivateDesktop desktop;
  if (!desktop.error().empty()) {
    std::fprintf(report, "private desktop: %s\n", desktop.error().c_str());
    return 1;
  }
  desktop.show_program_data(temp.root);
  const fs::path data = temp.root / "data/com.quarnivel.holvanta";
  {
    // The stand-in page logs this profile in and starts its timer.
    auto db = holvanta::open_database(data);
    if (!db || !holvanta::upsert_profile(**db, "idle-bench-child", "heartbeat", std::nullopt)) {
      std::fputs("could not prepare the store\n", report);
      return 1;
    }
  }

  const pid_t agent = start_program(argv[1]);
  if (!eventually([&] { return timer_running(data); }, 90s)) {
    std::fputs("the timer did not start\n", report);
    kill(agent, SIGKILL);
    return 1;
  }
  // Start-up work (the page's first calls, the first sync attempts, the heartbeat's first write)
  // is not what this measures.
  std::this_thread::sleep_for(15s);
  auto before = sample(agent);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  auto after = sample(agent);
  const bool still_running = timer_running(data);
  kill(agent, SIGTERM);
  (void)wait_exit(agent, 30s);
  if (!before || !after) {
    std::fputs("the agent ended during the measurement\n", report);
    return 1;
  }
  report_figures(report, agent, *before, *after, still_running);
  return still_running ? 0 : 1;
}
