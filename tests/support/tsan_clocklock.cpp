// Linked into the test programs of the ThreadSanitizer build only.
//
// The sanitizer runtimes here (clang 16's and g++ 12's) do not intercept pthread_mutex_clocklock,
// which libstdc++ 12 calls for std::timed_mutex::try_lock_until on the steady clock. The sanitizer
// then never sees that lock taken, reports its unlock as "unlock of an unlocked mutex" and loses
// the ordering the mutex gives. This stand-in takes the lock through pthread_mutex_timedlock, which
// the runtime does intercept, with the same deadline moved onto the real-time clock.
#include <pthread.h>
#include <time.h>

#include <cstdint>

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

std::int64_t nanos(const timespec& t) { return std::int64_t{t.tv_sec} * kNanosPerSecond + t.tv_nsec; }

}  // namespace

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const timespec* deadline) {
  if (clock == CLOCK_REALTIME) return pthread_mutex_timedlock(mutex, deadline);
  timespec now{};
  timespec now_real{};
  clock_gettime(clock, &now);
  clock_gettime(CLOCK_REALTIME, &now_real);
  const std::int64_t real_deadline = nanos(now_real) + (nanos(*deadline) - nanos(now));
  const timespec converted{static_cast<time_t>(real_deadline / kNanosPerSecond),
                           static_cast<long>(real_deadline % kNanosPerSecond)};
  return pthread_mutex_timedlock(mutex, &converted);
}
