// How a watcher thread reads the time at each tick and what lies between two ticks.
//
// A tick reads the wall clock, the since-boot clock (which runs on while the machine sleeps) and
// the monotonic clock (which stands still meanwhile) together. Between two readings:
// - `elapsed`: the wall-clock difference in whole seconds, truncated toward zero; it may be
//   negative when the clock was set back;
// - a *gap* when more than 30 whole seconds passed on the since-boot clock. It is a *sleep* when
//   the since-boot clock ran more than `kClockSlack` ahead of the monotonic clock (the machine was
//   suspended), and a *stall* otherwise: the machine ran on while the watcher did not (the agent
//   was stopped or starved), so the time went on as before and is counted like any other;
// - a *clock change* when the wall clock moved by more than `kClockSlack` beyond what the since-boot
//   clock moved, either way (the clock was set, or corrected after a wake).
// A sleep and a clock change are *breaks*: whatever a watcher measures is cut at the previous
// reading and started again at this one, so a stretch never spans a sleep and no duration is ever
// negative.
// Pure values; thread-safe.
#pragma once

#include <chrono>
#include <cstdint>

#include "util/clock.hpp"

namespace holvanta {

inline constexpr int64_t kGapSeconds = 30;
inline constexpr std::chrono::seconds kClockSlack{2};

struct TickReading {
  WallTime wall;
  std::chrono::nanoseconds since_boot{0};
  MonoTime mono{};
};

TickReading read_tick(const Clock& clock);

struct TickStep {
  int64_t elapsed = 0;        // wall-clock whole seconds since the previous reading
  int64_t awake_elapsed = 0;  // since-boot whole seconds (never negative)
  bool sleep = false;
  bool stall = false;
  bool clock_change = false;
  bool is_break() const { return sleep || clock_change; }
};

TickStep step_between(const TickReading& previous, const TickReading& now);

// Whole seconds from `from` to `to`, truncated toward zero.
int64_t whole_seconds(WallTime from, WallTime to);

}  // namespace holvanta
