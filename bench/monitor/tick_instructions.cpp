// Instructions per tick of each watcher thread, with 0 and 100,000 rows of usage-log history, and
// their ratio: a tick that grows with history shows a ratio well above 1. Counted by callgrind (the
// machines here have no hardware counters to read): the program runs itself under valgrind once per
// case, set-up uninstrumented, and counts only the measured ticks.
//
//   bench_monitor_instructions                       prints the table
//   bench_monitor_instructions --check               the short run of `make test`: 20,000 rows, and
//                                                    fails when a tick costs 1.5 times its cost at 0
//   bench_monitor_instructions --measure W ROWS N    (under callgrind) N ticks of watcher W
#include <sys/wait.h>
#include <unistd.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/tick_world.hpp"

namespace {

namespace fs = std::filesystem;
using namespace holvanta::bench;

constexpr int kWarmUp = 20;
constexpr int kTicks = 100;
constexpr int64_t kFullHistory = 100000;
constexpr int64_t kCheckHistory = 20000;
constexpr double kCheckMaxRatio = 1.5;

int measure(Watcher which, int64_t rows, int ticks) {
  ScratchStore store;
  add_usage_history(*store.db, first_profile(*store.db), rows);
  TickWorld world(std::make_shared<holvanta::AppState>(store.db), bench_clock());
  Watchers watchers(world);
  auto tick = [&] {
    world.clock->advance(std::chrono::seconds(1));
    watchers.tick(which);
  };
  CALLGRIND_START_INSTRUMENTATION;
  // The first ticks prepare statements and fill caches once.
  for (int i = 0; i < kWarmUp; ++i) tick();
  CALLGRIND_TOGGLE_COLLECT;
  for (int i = 0; i < ticks; ++i) tick();
  CALLGRIND_TOGGLE_COLLECT;
  CALLGRIND_STOP_INSTRUMENTATION;
  return 0;
}

// The instructions callgrind counted, from its output file's "totals:" (or "summary:") line.
std::optional<double> counted(const fs::path& out) {
  std::ifstream in(out);
  std::string line;
  std::optional<double> total;
  while (std::getline(in, line)) {
    for (const char* key : {"totals:", "summary:"}) {
      if (line.rfind(key, 0) == 0) {
        std::istringstream fields(line.substr(std::string(key).size()));
        double v = 0;
        if (fields >> v) total = v;
      }
    }
  }
  return total;
}

std::optional<double> instructions_per_tick(const std::string& self, Watcher which, int64_t rows, const fs::path& dir) {
  const fs::path out = dir / ("callgrind." + std::string(watcher_name(which)) + "." + std::to_string(rows));
  const std::string out_arg = "--callgrind-out-file=" + out.string();
  const std::string name(watcher_name(which));
  const std::string rows_arg = std::to_string(rows);
  const std::string ticks_arg = std::to_string(kTicks);
  std::fflush(nullptr);  // or the child's freopen writes out the parent's pending output once more
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    // The measured run logs what the program would; only the counts matter here.
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
    execlp("valgrind", "valgrind", "--tool=callgrind", "--instr-atstart=no", "--collect-atstart=no", out_arg.c_str(),
           self.c_str(), "--measure", name.c_str(), rows_arg.c_str(), ticks_arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto total = counted(out);
  if (!total) return std::nullopt;
  return *total / kTicks;
}

std::optional<Watcher> watcher_named(std::string_view name) {
  for (Watcher w : kWatchers)
    if (watcher_name(w) == name) return w;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 2 && std::string_view(argv[1]) == "--check";
  if (argc == 5 && std::string_view(argv[1]) == "--measure") {
    auto which = watcher_named(argv[2]);
    if (!which) return 2;
    return measure(*which, std::atoll(argv[3]), std::atoi(argv[4]));
  }
  if (std::system("valgrind --version >/dev/null 2>&1") != 0) {
    std::fprintf(stderr, "bench_monitor_instructions: valgrind is not installed\n");
    return 1;
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string tmpl = (fs::temp_directory_path() / "holvanta-callgrind-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) return 1;
  const fs::path dir = tmpl;

  std::printf("Instructions per watcher tick (callgrind, mean of %d ticks after %d warm-up ticks)\n", kTicks, kWarmUp);
  const int64_t history = check ? kCheckHistory : kFullHistory;
  std::printf("%-18s %16s %16s %8s\n", "watcher", "0 rows", (std::to_string(history) + " rows").c_str(), "ratio");
  int failed = 0;
  for (Watcher w : kWatchers) {
    auto empty = instructions_per_tick(self, w, 0, dir);
    auto full = instructions_per_tick(self, w, history, dir);
    if (!empty || !full) {
      std::printf("%-18s %16s\n", std::string(watcher_name(w)).c_str(), "(callgrind run failed)");
      ++failed;
      continue;
    }
    const double ratio = *full / *empty;
    std::printf("%-18s %16.0f %16.0f %8.2f\n", std::string(watcher_name(w)).c_str(), *empty, *full, ratio);
    if (check && ratio > kCheckMaxRatio) {
      std::printf("FAIL %s: a tick grows with the usage history\n", std::string(watcher_name(w)).c_str());
      ++failed;
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return failed == 0 ? 0 : 1;
}
