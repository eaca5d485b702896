// The sync engine against the fake backend on 127.0.0.1:
// - RingToPass: from a ring sent on the fake's websocket to the start of the pass it causes
//   (doorbell and scheduler on their own threads, real clock); p50 and p95 of the iterations.
// - FullPass: one pass of every job for a paired device with an active profile; the requests and
//   the bytes it sends (request line, headers and body as the fake received them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "commands/contexts.hpp"
#include "fake_backend/backend_fixture.hpp"
#include "store/profiles.hpp"
#include "support/test_app.hpp"
#include "sync/doorbell.hpp"
#include "sync/scheduler.hpp"
#include "sync/sync_steps.hpp"
#include "util/log.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;

void quiet() { log::set_hook(nullptr); }

// The value below which `share` of the samples fall (nearest rank).
double percentile(std::vector<double> samples, double share) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  auto rank = static_cast<size_t>(share * static_cast<double>(samples.size()) + 0.999999);
  return samples[std::clamp<size_t>(rank, 1, samples.size()) - 1];
}

void BM_RingToPass(benchmark::State& state) {
  quiet();
  testing::BackendFixture env;
  testing::TestApp t(system_clock(), false);
  env.attach(t.app);
  t.pair_with(env.backend, "tok", "p1");
  (void)upsert_profile(t.db(), "p1", "Ada", std::nullopt);
  SyncSignal signal;
  std::mutex mu;
  std::condition_variable cv;
  std::optional<std::chrono::steady_clock::time_point> pass_at;
  SyncScheduler scheduler(sync_context(t.app), make_sync_steps(sync_step_deps(t.app)), signal);
  scheduler.set_pass_observer([&](uint32_t bits) {
    if (!(bits & JOB_BUDGET)) return;
    std::lock_guard lock(mu);
    pass_at = std::chrono::steady_clock::now();
    cv.notify_all();
  });
  // The latency of a ring on its own: the doorbell merges a ring that follows another within a
  // second into one pass a second, which would be all this loop measured.
  DoorbellOptions options;
  options.timing.ring_merge = std::chrono::milliseconds(0);
  RealtimeDoorbell doorbell(sync_context(t.app), signal, options);
  scheduler.start();
  doorbell.start();
  env.backend.wait_ws_joined(1, 5s);
  {
    std::unique_lock lock(mu);
    cv.wait_for(lock, 5s, [&] { return pass_at.has_value(); });  // the first pass runs every job
  }
  std::vector<double> micros;
  for (auto _ : state) {
    {
      std::lock_guard lock(mu);
      pass_at.reset();
    }
    auto rang = std::chrono::steady_clock::now();
    env.backend.ring("budget");
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, 5s, [&] { return pass_at.has_value(); })) {
      state.SkipWithError("no pass after the ring");
      break;
    }
    const std::chrono::duration<double> took = *pass_at - rang;
    state.SetIterationTime(took.count());
    micros.push_back(took.count() * 1e6);
  }
  doorbell.stop();
  scheduler.stop();
  state.counters["p50_us"] = percentile(micros, 0.50);
  state.counters["p95_us"] = percentile(micros, 0.95);
}
BENCHMARK(BM_RingToPass)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_FullPass(benchmark::State& state) {
  quiet();
  testing::BackendFixture env;
  testing::TestApp t(system_clock());
  env.attach(t.app);
  t.pair_with(env.backend, "tok", "p1");
  (void)upsert_profile(t.db(), "p1", "Ada", std::nullopt);
  t.app.state->active_profile_id->set("p1");
  SyncSignal signal;
  size_t requests = 0, bytes = 0;
  for (auto _ : state) {
    env.backend.clear_requests();
    SyncScheduler scheduler(sync_context(t.app), make_sync_steps(sync_step_deps(t.app)), signal);
    (void)scheduler.tick();  // the first tick runs 0x1ff
    auto sent = env.backend.requests();
    requests = sent.size();
    bytes = 0;
    for (const auto& r : sent) bytes += r.wire_bytes;
  }
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["bytes_sent"] = static_cast<double>(bytes);
}
BENCHMARK(BM_FullPass)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace holvanta

BENCHMARK_MAIN();
