// Resident memory of the agent's core after start-up and after a simulated day: a fake clock moves
// one second at a time through 24 hours while the three watchers tick every second and the sync
// scheduler runs each pass it plans against the fake backend, a child's timer running throughout
// (site tracking on, a browser in front). Memory that grows with ticks or passes shows here.
//
// The fake backend runs in a child process (forked before any thread exists), so what it keeps
// of the requests it received does not count towards the agent's memory.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "commands/contexts.hpp"
#include "fake_backend/fake_backend.hpp"
#include "support/test_app.hpp"
#include "support/tick_world.hpp"
#include "sync/scheduler.hpp"
#include "sync/sync_steps.hpp"
#include "sync/transport.hpp"
#include "util/log.hpp"

namespace {

using namespace holvanta;
using namespace holvanta::bench;
using namespace std::chrono_literals;

// VmRSS of this process in kB; -1 when /proc cannot say.
long resident_kb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = -1;
      status >> kb;
      return kb;
    }
    status.ignore(4096, '\n');
  }
  return -1;
}

double mib(long kb) { return static_cast<double>(kb) / 1024.0; }

struct Backend {
  pid_t pid = -1;
  int keep_alive = -1;  // the child serves until this pipe closes
  std::string url, anon_key, device_id;
};

constexpr const char* kToken = "day-device-token";

// Forks the fake backend with one device seeded; answers its address and the device's id.
Backend fork_backend() {
  int to_parent[2], to_child[2];
  if (pipe(to_parent) != 0 || pipe(to_child) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(to_parent[0]);
    close(to_child[1]);
    {
      testing::FakeBackend backend;
      std::string id = backend.add_device(kToken);
      std::string line = backend.url() + "\n" + backend.anon_key() + "\n" + id + "\n";
      if (write(to_parent[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(1);
      close(to_parent[1]);
      char c;
      while (read(to_child[0], &c, 1) > 0) {
      }
    }
    _exit(0);
  }
  close(to_parent[1]);
  close(to_child[0]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = read(to_parent[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(to_parent[0]);
  Backend b{pid, to_child[1], {}, {}, {}};
  size_t a = got.find('\n'), c = got.find('\n', a + 1);
  if (a == std::string::npos || c == std::string::npos) throw std::runtime_error("the fake backend did not start");
  b.url = got.substr(0, a);
  b.anon_key = got.substr(a + 1, c - a - 1);
  b.device_id = got.substr(c + 1, got.find('\n', c + 1) - c - 1);
  return b;
}

}  // namespace

int main() {
  Backend backend = fork_backend();
  // The agent's log goes to standard output; the figures go to what standard output was.
  FILE* out = fdopen(dup(STDOUT_FILENO), "w");
  if (!out || !std::freopen("/dev/null", "w", stdout)) return 1;
  int status = 1;
  try {
    auto clock = bench_clock();
    testing::TestApp t(clock);
    TransportOptions limits;
    limits.connect_timeout = 1000ms;
    limits.total_timeout = 1500ms;
    t.app.process->transport_factory = [limits] { return std::make_shared<CurlTransport>(limits); };
    TickWorld world(t.app.state, clock);
    if (!save_supabase_credentials(t.db(), *clock, backend.url, backend.anon_key) ||
        !save_device_registration(t.db(), *clock, backend.device_id, kToken, world.profile, "family-1"))
      throw std::runtime_error("could not store the registration");
    Watchers watchers(world);
    SyncSignal signal;
    SyncScheduler scheduler(sync_context(t.app), make_sync_steps(sync_step_deps(t.app)), signal);
    long passes = 0;
    MonoTime next_pass = clock->monotonic();

    auto second = [&] {
      clock->advance(1s);
      for (Watcher w : kWatchers) watchers.tick(w);
      if (clock->monotonic() >= next_pass) {
        auto tick = scheduler.tick();
        if (tick.bits) ++passes;
        next_pass = clock->monotonic() + std::max<std::chrono::nanoseconds>(tick.wait, 1s);
      }
      // The headless shell records what is emitted; the real one keeps nothing.
      t.shell->clear_emitted();
      t.shell->clear_calls();
    };

    const auto started = std::chrono::steady_clock::now();
    // Start-up: the first pass of every job and a minute of ticks.
    for (int s = 0; s < 60; ++s) second();
    const long after_start = resident_kb();
    long peak = after_start;
    std::fprintf(
        out, "Resident memory over a simulated day (fake clock; 3 watcher ticks a second, sync passes as planned)\n");
    std::fprintf(out, "  after start-up           %8.1f MiB\n", mib(after_start));
    for (int hour = 1; hour <= 24; ++hour) {
      for (int s = 0; s < 3600; ++s) second();
      long now = resident_kb();
      peak = std::max(peak, now);
      if (hour % 6 == 0) std::fprintf(out, "  after %2d simulated hours %8.1f MiB\n", hour, mib(now));
    }
    const long after_day = resident_kb();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(
        out, "  growth over the day      %+8.1f MiB (%+.1f%%), peak %.1f MiB; %ld sync passes, %.0f s of real time\n",
        mib(after_day - after_start),
        100.0 * static_cast<double>(after_day - after_start) / static_cast<double>(after_start), mib(peak), passes,
        wall);
    std::fflush(out);
    status = 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_day: %s\n", e.what());
  }
  close(backend.keep_alive);
  waitpid(backend.pid, nullptr, 0);
  return status;
}
