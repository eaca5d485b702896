// The instant daily-state push: today's budget of the active profile (else the stored profile) to
// the backend right after it changed on the device, bounded to `limit` (3 s).
//
// - `push_daily_state_now`: success (also when there is no profile: nothing is sent) or the error
//   text: the store's text, "Device not registered", "Missing device configuration",
//   "Timed out while pushing daily state", or the push's SyncError text. When the reply changes the
//   stored shared budget it emits "cloud-changed" with ["daily_state"].
//   Pushes are single-flight (`InstantPushGate`): one runs at a time and each reads the
//   day when it starts, so an older day never reaches the backend after a newer one.
// - `instant_daily_state_push`: runs it and prints "[InstantSync] Daily state pushed successfully"
//   or "[InstantSync] Daily state push failed: {}".
// - `spawn_instant_daily_state_push`: starts that as a task and returns at once. Calls that arrive
//   while one is queued or running fold into one more push after it (which reads the newest day).
// Thread-safe.
#pragma once

#include <chrono>
#include <mutex>

#include "family/family_context.hpp"
#include "util/error.hpp"

namespace holvanta {

inline constexpr std::chrono::milliseconds kInstantPushLimit{3000};

// The pushes of this run, a part of the process state (`ctx.process->part<InstantPushGate>()`).
struct InstantPushGate {
  std::timed_mutex flight;  // held by the push in flight
  std::mutex mu;
  bool spawned = false;  // guarded by mu: a push task is queued or running
  bool again = false;    // guarded by mu: another push was asked for meanwhile
};

Status push_daily_state_now(const FamilyContext& ctx, std::chrono::milliseconds limit = kInstantPushLimit);
void instant_daily_state_push(const FamilyContext& ctx);
void spawn_instant_daily_state_push(const FamilyContext& ctx);

}  // namespace holvanta
