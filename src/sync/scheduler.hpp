// The sync scheduler: decides when each group of sync steps is due, takes the job bits others
// raised in the sync signal, and runs the due groups in a fixed order as one pass.
//
// Planning is pure (`plan_due`): six rows of (bits, interval per polling column); a row is due
// when it never ran or its interval has passed on the monotonic clock; the earliest not-due row
// gives the next wake-up (60 s when none). The column is "realtime joined", else "not joined with
// a usage log open", else "not joined".
//
// `SyncScheduler::tick()` is one loop iteration on the injected clock: plan, OR in the pending
// bits, and when there are bits run one pass. A pass takes AppState's `sync_in_progress` by
// compare-and-swap; when a sync command holds it, the bits go back to the signal and the loop
// retries after 2 s without renewing any row. A pass without a paired configuration runs nothing
// but still renews its rows. A row is renewed only when the pass started with all of its bits.
// When the backend no longer knows the device (the configuration pull says so) the pass clears the
// registration, emits "device-unpaired" and ends. Otherwise it may set the last-sync time, log, and
// emit "cloud-changed" with the changed domains and the adopted profile id; when the domains hold
// "settings" it first runs the set's Dock-policy step.
//
// The steps are the one `SyncSteps` set (sync_steps.hpp), run by job bit in this order: 0x001
// configuration; 0x002 time requests (with a profile); 0x004 remote commands; 0x008 restrictions;
// 0x010 messages (a domain only); 0x020 daily state, else a heartbeat, then the daily clean-up;
// 0x040 activity, site visits, usage logs (with a profile); 0x080 active and running
// applications; 0x100 the account step (active profile only). Each step runs behind its own
// barrier. `run()` loops around `tick()` with an interruptible wait until `stop()`, which also
// abandons a request in flight. Thread-safe: `stop()` from any thread; `tick()` from one thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/sync_signal.hpp"
#include "sync/config_pull.hpp"
#include "sync/supabase_client.hpp"
#include "sync/sync_context.hpp"
#include "sync/sync_steps.hpp"
#include "util/clock.hpp"

namespace holvanta {

class Database;

enum class PollColumn { Joined, NotJoinedIdle, NotJoinedTimerRunning };

struct ScheduleRow {
  uint32_t bits;
  std::array<std::optional<std::chrono::seconds>, 3> interval;  // by PollColumn; none = never
};

// The six rows: 0x01f, 0x00c, 0x020, 0x040, 0x080, 0x100.
const std::array<ScheduleRow, 6>& job_schedule();

using LastRuns = std::array<std::optional<MonoTime>, 6>;

struct DuePlan {
  uint32_t bits = 0;
  std::optional<MonoTime> next_due;  // the earliest time a not-due row falls due
};

DuePlan plan_due(const LastRuns& last, MonoTime now, PollColumn column);
// How long to wait when nothing is due: until next_due (0 when past), or 60 s without one.
std::chrono::nanoseconds idle_wait(const DuePlan& plan, MonoTime now);
// Rows renewed by a pass that started with `bits` (all of a row's bits must be among them).
void renew_rows(LastRuns& last, uint32_t bits, MonoTime at);
class SyncScheduler {
 public:
  SyncScheduler(SyncContext context, SyncSteps steps, SyncSignal& signal);
  ~SyncScheduler();
  SyncScheduler(const SyncScheduler&) = delete;
  SyncScheduler& operator=(const SyncScheduler&) = delete;

  struct Tick {
    uint32_t bits = 0;                 // the bits of the pass that ran (0: none)
    bool busy = false;                 // a sync command held the flag; retry after 2 s
    std::chrono::nanoseconds wait{0};  // how long the loop may wait before the next tick
  };
  Tick tick();

  // Called at the start of each pass with its bits (benchmarks and tests observe passes here).
  void set_pass_observer(std::function<void(uint32_t)> observer) { observer_ = std::move(observer); }

  void run();    // the loop; returns after stop()
  void start();  // run() on a thread of its own
  void stop();   // ends the loop and joins the thread; idempotent

  const LastRuns& last_runs() const { return last_; }

 private:
  void run_pass(uint32_t bits);

  SyncContext ctx_;
  SyncSteps steps_;
  SyncSignal& signal_;
  LastRuns last_{};  // touched by the ticking thread only
  std::function<void(uint32_t)> observer_;
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  std::mutex stop_mu_;
  std::condition_variable stop_cv_;
  bool stopping_ = false;  // guarded by stop_mu_
  std::thread thread_;
};

// Starts the scheduler on a thread of its own; the returned object stops it when destroyed.
std::unique_ptr<SyncScheduler> start_sync_scheduler(const SyncContext& context, SyncSteps steps, SyncSignal& signal);

}  // namespace holvanta
