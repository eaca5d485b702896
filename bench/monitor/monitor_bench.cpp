// Time of one tick of each watcher thread while a child's timer runs, with 0 and 100,000 rows of
// usage-log history: a tick must not grow with history.
#include <benchmark/benchmark.h>

#include "support/tick_world.hpp"

namespace {

using namespace holvanta::bench;

void run_ticks(benchmark::State& bench, Watcher which) {
  ScratchStore store;
  add_usage_history(*store.db, first_profile(*store.db), bench.range(0));
  TickWorld world(std::make_shared<holvanta::AppState>(store.db), bench_clock());
  Watchers watchers(world);
  for (auto _ : bench) {
    world.clock->advance(std::chrono::seconds(1));
    watchers.tick(which);
  }
}

void BM_SessionGuardTick(benchmark::State& bench) { run_ticks(bench, Watcher::SessionGuard); }
void BM_ActivityMonitorTick(benchmark::State& bench) { run_ticks(bench, Watcher::ActivityMonitor); }
void BM_SiteVisitsTick(benchmark::State& bench) { run_ticks(bench, Watcher::SiteVisits); }

}  // namespace

BENCHMARK(BM_SessionGuardTick)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ActivityMonitorTick)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SiteVisitsTick)->Arg(0)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
