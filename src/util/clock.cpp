#include "util/clock.hpp"

#include <ctime>
#include <fstream>
#include <string>

namespace holvanta {

WallTime SystemClock::wall() const { return std::chrono::system_clock::now(); }

MonoTime SystemClock::monotonic() const { return std::chrono::steady_clock::now(); }

WallTime SystemClock::boot_time() const {
  // /proc/stat's btime is the kernel's own record of the boot instant, in whole seconds.
  std::ifstream in("/proc/stat");
  std::string key;
  long long value = 0;
  while (in >> key) {
    if (key == "btime" && (in >> value)) {
      return WallTime{} + std::chrono::seconds(value);
    }
    in.ignore(1 << 16, '\n');
  }
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return wall() - std::chrono::seconds(ts.tv_sec) - std::chrono::nanoseconds(ts.tv_nsec);
}

std::chrono::nanoseconds SystemClock::since_boot() const {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::shared_ptr<Clock> system_clock() {
  static auto clock = std::make_shared<SystemClock>();
  return clock;
}

FakeClock::FakeClock(WallTime start)
    : wall_(start),
      mono_(MonoTime{} + std::chrono::hours(1)),
      boot_(start - std::chrono::hours(1)),
      since_boot_(std::chrono::hours(1)) {}

WallTime FakeClock::wall() const {
  std::lock_guard lock(mu_);
  return wall_;
}
MonoTime FakeClock::monotonic() const {
  std::lock_guard lock(mu_);
  return mono_;
}
WallTime FakeClock::boot_time() const { return boot_; }
std::chrono::nanoseconds FakeClock::since_boot() const {
  std::lock_guard lock(mu_);
  return since_boot_;
}
void FakeClock::set_wall(WallTime t) {
  std::lock_guard lock(mu_);
  wall_ = t;
}
void FakeClock::advance(std::chrono::nanoseconds d) {
  std::lock_guard lock(mu_);
  wall_ += std::chrono::duration_cast<WallTime::duration>(d);
  mono_ += std::chrono::duration_cast<MonoTime::duration>(d);
  since_boot_ += d;
}
void FakeClock::sleep(std::chrono::nanoseconds d) {
  std::lock_guard lock(mu_);
  wall_ += std::chrono::duration_cast<WallTime::duration>(d);
  since_boot_ += d;
}
void FakeClock::step_wall(std::chrono::nanoseconds d) {
  std::lock_guard lock(mu_);
  wall_ += std::chrono::duration_cast<WallTime::duration>(d);
}

}  // namespace holvanta
