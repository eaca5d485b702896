// The exit flush: a short, bounded chance for the backend to learn today's state, that the agent
// stopped ("child_app_stopped"), the queued activity and that the device went offline.
//
// `exit_flush` runs four network steps in order, each limited to `limits.step` (one attempt, no
// retry) and each starting when the previous one ended, whatever its outcome. It sends nothing
// when the device is not paired or no child is known (the active profile, else the paired one).
// Segments whose upload fails or runs out of time go back into the monitor's queue. What the flush
// cannot send stays in the store: the day's state is pushed again by the next start's sync.
//
// `run_bounded_exit_flush` runs `exit_flush` on a detached thread of its own and waits for it at
// most `limits.wait` (steady clock); true when it ended in time. The thread, when it runs on, is not
// waited for further and ends with the process. Thread-safe; no lock is held across a request.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "family/family_context.hpp"

namespace holvanta {

class ActivityMonitor;

struct ExitFlushLimits {
  std::chrono::milliseconds wait{5000};
  std::chrono::milliseconds step{2000};
  // Called on the flush thread when the flush has ended (tests wait for it).
  std::function<void()> finished;
};

// `monitor` (none: no activity to send) holds the queued activity.
void exit_flush(const FamilyContext& ctx, ActivityMonitor* monitor, std::chrono::milliseconds step);
bool run_bounded_exit_flush(const FamilyContext& ctx, std::shared_ptr<ActivityMonitor> monitor,
                            const ExitFlushLimits& limits);

}  // namespace holvanta
