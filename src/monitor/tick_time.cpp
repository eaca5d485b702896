#include "monitor/tick_time.hpp"

namespace holvanta {

TickReading read_tick(const Clock& clock) { return {clock.wall(), clock.since_boot(), clock.monotonic()}; }

int64_t whole_seconds(WallTime from, WallTime to) {
  return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

TickStep step_between(const TickReading& previous, const TickReading& now) {
  using std::chrono::duration_cast;
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  const auto wall_delta = now.wall - previous.wall;
  const auto boot_delta = now.since_boot - previous.since_boot;
  const auto mono_delta = duration_cast<nanoseconds>(now.mono - previous.mono);
  TickStep step;
  step.elapsed = duration_cast<seconds>(wall_delta).count();
  step.awake_elapsed = boot_delta.count() > 0 ? duration_cast<seconds>(boot_delta).count() : 0;
  if (step.awake_elapsed > kGapSeconds) {
    step.sleep = boot_delta - mono_delta > kClockSlack;
    step.stall = !step.sleep;
  }
  const auto drift = duration_cast<nanoseconds>(wall_delta) - boot_delta;
  step.clock_change = drift > kClockSlack || drift < -kClockSlack;
  return step;
}

}  // namespace holvanta
