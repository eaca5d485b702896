// Cost of the per-tick store work as usage-log history grows: computing today's remaining minutes
// and closing a usage log, with 0, 1,000 and 100,000 rows of history. The second argument drops
// the indexes that keep these queries off full scans, to show what they buy.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "store/daily_state.hpp"
#include "store/database_lock.hpp"
#include "store/profiles.hpp"
#include "store/usage_logs.hpp"
#include "support/scratch_store.hpp"
#include "util/budget.hpp"
#include "util/clock.hpp"
#include "util/timefmt.hpp"

using namespace holvanta;

namespace {

struct Store : bench::ScratchStore {
  std::string profile = bench::first_profile(*db);
  FakeClock clock{*timefmt::parse_rfc3339("2025-03-10T12:00:00Z")};

  Store(int64_t history, bool drop_indexes) {
    bench::add_usage_history(*db, profile, history);
    auto st = db->transaction([&](sql::Connection& c) -> Status {
      // Today so far: two closed logs.
      for (int i = 0; i < 2; ++i) {
        HV_CHECK(
            c.execute("INSERT INTO usage_logs (profile_id, date, start_time, end_time, duration_minutes) "
                      "VALUES (?1, '2025-03-10', '2025-03-10T08:00:00+00:00', '2025-03-10T08:10:00+00:00', 10)",
                      profile));
      }
      if (drop_indexes) {
        for (const char* idx : {"usage_logs_profile_date", "usage_logs_open", "usage_logs_unsynced"}) {
          HV_CHECK(c.exec_script(std::string("DROP INDEX ") + idx));
        }
      }
      return {};
    });
    if (!st) throw std::runtime_error(st.error().message);
  }
};

// What the budget loader does on every read of today: the day, the used minutes from the logs,
// the limit and the formula.
void BM_TodayRemainingMinutes(benchmark::State& state) {
  Store s(state.range(0), state.range(1) != 0);
  for (auto _ : state) {
    auto day = today_daily_state(*s.db, s.clock, s.profile);
    auto used = used_minutes_for_day(*s.db, s.clock, s.profile, day->date);
    auto limit = effective_daily_limit(*s.db, s.clock, s.profile);
    day->used_minutes = *used;
    benchmark::DoNotOptimize(budget::remaining_minutes(*day, *limit));
  }
}

void BM_CloseUsageLog(benchmark::State& state) {
  Store s(state.range(0), state.range(1) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    (void)insert_usage_log(*s.db, s.profile, "2025-03-10", "2025-03-10T11:00:00+00:00");
    state.ResumeTiming();
    benchmark::DoNotOptimize(close_open_usage_log(*s.db, s.clock.wall()));
  }
}

void History(benchmark::internal::Benchmark* b) {
  for (int64_t rows : {0, 1'000, 100'000}) b->Args({rows, 0});
  b->Args({100'000, 1});
  b->ArgNames({"history", "no_index"});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_TodayRemainingMinutes)->Apply(History);
BENCHMARK(BM_CloseUsageLog)->Apply(History);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The limit lookup prints a line on standard output each time; send the report to standard error
  // and those lines nowhere.
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
