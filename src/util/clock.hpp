// Time as the program sees it.
//
// Every thread and command reads time through a `Clock` handed to it, so tests can move time.
// - wall(): the wall clock (system_clock); it can jump backwards or forwards.
// - monotonic(): seconds that only grow and that stop while the machine sleeps (CLOCK_MONOTONIC
//   on Linux); the parent session and the PIN lock-out run on it.
// - boot_time(): when the machine last started, as wall time.
// - since_boot(): time since the machine started, counting time asleep (CLOCK_BOOTTIME). A change
//   of the wall clock does not move it, so comparing the two tells a sleep from a clock change.
// - newest_day_with_use(): the newest day on which use was counted, which the day the program counts
//   in never goes back before (util/counted_day.hpp); a clock only carries it.
// Implementations are thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

namespace holvanta {

using WallTime = std::chrono::system_clock::time_point;
using MonoTime = std::chrono::steady_clock::time_point;

class Clock {
 public:
  // Days since 1970-01-01; kNoDay before any day with use is known.
  static constexpr int64_t kNoDay = std::numeric_limits<int64_t>::min();

  virtual ~Clock() = default;
  virtual WallTime wall() const = 0;
  virtual MonoTime monotonic() const = 0;
  virtual WallTime boot_time() const = 0;
  virtual std::chrono::nanoseconds since_boot() const = 0;

  // A clock that stands for another one at a chosen instant forwards these to it when it reads the
  // present, and keeps none when it reads a past day.
  virtual int64_t newest_day_with_use() const { return newest_day_with_use_.load(std::memory_order_relaxed); }
  // Raises the newest day with use to `day`; an earlier day changes nothing.
  virtual void note_day_with_use(int64_t day) const {
    int64_t seen = newest_day_with_use_.load(std::memory_order_relaxed);
    while (day > seen && !newest_day_with_use_.compare_exchange_weak(seen, day, std::memory_order_relaxed)) {
    }
  }

 private:
  mutable std::atomic<int64_t> newest_day_with_use_{kNoDay};
};

// The real clocks of the machine.
class SystemClock final : public Clock {
 public:
  WallTime wall() const override;
  MonoTime monotonic() const override;
  WallTime boot_time() const override;
  std::chrono::nanoseconds since_boot() const override;
};

std::shared_ptr<Clock> system_clock();

// A clock that moves only when a test moves it.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(WallTime start = WallTime{} + std::chrono::hours(24 * 365 * 56));
  WallTime wall() const override;
  MonoTime monotonic() const override;
  WallTime boot_time() const override;
  std::chrono::nanoseconds since_boot() const override;

  void set_wall(WallTime t);
  // Time passing while the machine is awake: wall, monotonic and since-boot time move together.
  void advance(std::chrono::nanoseconds d);
  // The machine sleeping for `d`: wall and since-boot time move, monotonic time stands still.
  void sleep(std::chrono::nanoseconds d);
  // Moves wall time alone (the clock is set).
  void step_wall(std::chrono::nanoseconds d);

 private:
  mutable std::mutex mu_;
  WallTime wall_;                        // guarded by mu_
  MonoTime mono_;                        // guarded by mu_
  const WallTime boot_;                  // set once
  std::chrono::nanoseconds since_boot_;  // guarded by mu_
};

}  // namespace holvanta
