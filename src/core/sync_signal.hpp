// The sync signal: the pending job bits, the wake-one notifier that wakes the scheduler, the
// realtime-connected flag and the fingerprint of the last applied cloud configuration.
//
// Anyone may `raise` bits (an atomic OR, then one notification); only the scheduler `take`s them
// and `wait_for`s a notification. A notification that finds nobody waiting is kept as one permit,
// so the next wait ends at once; several such notifications still leave one permit. Because bits
// are OR-ed in before the notification, no raised bit is lost.
//
// The program's one signal belongs to `ProcessState`; a test may build its own. Thread-safe;
// raising never blocks beyond the notifier's short lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace holvanta {

inline constexpr uint32_t JOB_CONFIG = 0x001;
inline constexpr uint32_t JOB_REQUESTS = 0x002;
inline constexpr uint32_t JOB_COMMANDS = 0x004;
inline constexpr uint32_t JOB_RESTRICTIONS = 0x008;
inline constexpr uint32_t JOB_MESSAGES = 0x010;
inline constexpr uint32_t JOB_BUDGET = 0x020;
inline constexpr uint32_t JOB_ACTIVITY = 0x040;
inline constexpr uint32_t JOB_ACTIVE_APP = 0x080;
inline constexpr uint32_t JOB_OS_ACCOUNT = 0x100;
inline constexpr uint32_t JOB_PARENT_CHANGES = 0x01f;  // everything the parent can change in the backend
inline constexpr uint32_t JOB_ALL = 0x1ff;
inline constexpr uint32_t JOB_NUDGE = JOB_CONFIG | JOB_REQUESTS | JOB_BUDGET | JOB_ACTIVITY;  // 0x063

class SyncSignal {
 public:
  void raise(uint32_t bits);
  uint32_t take();
  void notify();
  // Ends when a notification arrives (true; consumes the permit) or the time is up (false).
  bool wait_for(std::chrono::nanoseconds timeout);

  std::atomic<uint64_t> config_fingerprint{0};
  std::atomic<uint32_t> pending{0};
  std::atomic<bool> connected{false};

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool permit_ = false;  // guarded by mu_
};

// Raises 0x063 after a local change of the timer or the day's budget. Never fails, never blocks.
void nudge_sync(SyncSignal& signal);

// "0x" and lower-case hex digits, five characters in all ("0x003", "0x1ff").
std::string format_job_bits(uint32_t bits);

}  // namespace holvanta
