// Figures of the real program in its real window, under the display of the caller (Xvfb):
// - start to "frontend_ready": from the program's start to window "main" mapped, which in a fresh
//   home only the interface's own frontend_ready does (the fallback show comes ten seconds later);
//   median of 10 starts, each in a fresh home.
// - the invoke round trip page -> native -> page for a read command: the end-to-end build started
//   by WebKitWebDriver, and a script in the page that times 500 invokes of a read command one after
//   the other through the page's bridge (p50, p99): get_settings, which runs on the main thread, and
//   get_profiles, which runs on the worker pool. WebDriver only starts each loop and carries the
//   timings back; it is not in the measured path.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "process_support.hpp"
#include "support/webdriver.hpp"
#include "temp_home.hpp"
#include "x11_support.hpp"

namespace {

using namespace holvanta::guitest;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr int kStarts = 10;
constexpr int kInvokes = 500;

double percentile(std::vector<double> samples, double share) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  auto rank = static_cast<size_t>(share * static_cast<double>(samples.size()) + 0.999999);
  return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

// --- start to frontend_ready ---

// Starts `program` with its output (the agent's log lines) dropped.
pid_t start_quietly(const std::string& program, const std::vector<std::string>& args = {}) {
  std::fflush(nullptr);  // or the child's freopen writes out the parent's pending output once more
  pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

std::optional<double> start_to_ready(const std::string& program, DisplayWatch& display) {
  TempHome home;
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = start_quietly(program);
  bool shown = display.wait_until([&] { return display.mapped("main") == true; }, 60s);
  const auto at = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  if (!wait_exit(pid, 30s)) std::fprintf(stderr, "window_figures: the program did not end on SIGTERM\n");
  if (!shown) return std::nullopt;
  return std::chrono::duration<double, std::milli>(at - started).count();
}

// --- WebDriver ---

using holvanta::bench::DriverSession;

template <typename Probe>
bool eventually(Probe probe, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (probe()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

constexpr const char* kTimeInvokes = R"JS(
  const [count, cmd] = arguments;
  const bridge = window.webkit.messageHandlers.holvanta;
  return (async () => {
    for (let i = 0; i < 20; i++) await bridge.postMessage({ cmd, args: {} });
    const times = [];
    const start = performance.now();
    for (let i = 0; i < count; i++) {
      const t0 = performance.now();
      await bridge.postMessage({ cmd, args: {} });
      times.push(performance.now() - t0);
    }
    return { times, total: performance.now() - start };
  })();
)JS";

constexpr const char* kReadCommands[] = {"get_settings", "get_profiles"};

// The page's clock counts whole milliseconds, so each time is one; the mean comes from the
// whole loop's time and is finer.
struct RoundTrips {
  std::vector<double> times;
  double mean = 0;
};

// The round trips of each of kReadCommands, in its order; nullopt when the page never came up.
std::optional<std::vector<RoundTrips>> invoke_round_trips(const std::string& driver, const std::string& program) {
  TempHome home;
  DriverSession session(driver, program);
  bool ready = eventually(
      [&] {
        auto up = session.execute("return location.pathname !== '/index.html' && !!document.querySelector('#root > *')",
                                  json::array(), 10s);
        return up && up->is_boolean() && up->get<bool>();
      },
      60s);
  if (!ready) return std::nullopt;
  std::vector<RoundTrips> out;
  for (const char* cmd : kReadCommands) {
    auto got = session.execute(kTimeInvokes, json::array({kInvokes, cmd}), 120s);
    if (!got || !got->is_object() || !(*got)["times"].is_array() || !(*got)["total"].is_number()) return std::nullopt;
    const json& times = (*got)["times"];
    if (times.size() != static_cast<size_t>(kInvokes)) return std::nullopt;
    auto& mine = out.emplace_back();
    for (const auto& t : times) mine.times.push_back(t.get<double>());
    mine.mean = (*got)["total"].get<double>() / kInvokes;
  }
  return out;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "window_figures: needs a display (run under xvfb-run)\n");
    return 1;
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int failed = 0;

  DisplayWatch display;
  if (!display.ok()) {
    std::fprintf(stderr, "window_figures: cannot open the display\n");
    return 1;
  }
  std::vector<double> starts;
  for (int i = 0; i < kStarts; ++i)
    if (auto ms = start_to_ready(HOLVANTA_PROGRAM, display)) starts.push_back(*ms);
  if (starts.size() == static_cast<size_t>(kStarts)) {
    std::printf("Start to frontend_ready (window main shown), %d starts: median %.0f ms, min %.0f ms, max %.0f ms\n",
                kStarts, percentile(starts, 0.5), percentile(starts, 0.0), percentile(starts, 1.0));
  } else {
    std::printf("Start to frontend_ready: only %zu of %d starts showed window main\n", starts.size(), kStarts);
    ++failed;
  }

  try {
    if (auto all = invoke_round_trips(WEBKIT_WEBDRIVER, HOLVANTA_E2E_PROGRAM)) {
      for (size_t i = 0; i < all->size(); ++i) {
        const auto& trips = (*all)[i];
        std::printf(
            "Invoke round trip page -> native -> page, %s, %d invokes: p50 %.0f ms, p99 %.0f ms, max %.0f ms "
            "(the page's clock counts whole ms), mean %.3f ms\n",
            kReadCommands[i], kInvokes, percentile(trips.times, 0.50), percentile(trips.times, 0.99),
            percentile(trips.times, 1.0), trips.mean);
      }
    } else {
      std::printf("Invoke round trip: the page did not load or the timing script failed\n");
      ++failed;
    }
  } catch (const std::exception& e) {
    std::printf("Invoke round trip: %s\n", e.what());
    ++failed;
  }
  curl_global_cleanup();
  return failed == 0 ? 0 : 1;
}
