#include "family/instant_push.hpp"

#include <mutex>

#include "core/process_state.hpp"
#include "store/app_state.hpp"
#include "store/daily_state.hpp"
#include "store/device_config.hpp"
#include "sync/daily_state_push.hpp"
#include "sync/sync_events.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/runtime.hpp"

namespace holvanta {
namespace {

constexpr const char* kTimedOut = "Timed out while pushing daily state";

}  // namespace

Status push_daily_state_now(const FamilyContext& ctx, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock flight(ctx.process->part<InstantPushGate>().flight, std::defer_lock);
  if (!flight.try_lock_until(deadline)) return fail(kTimedOut);
  AppState& state = *ctx.state;

  HV_ASSIGN(auto config, load_device_config(*state.db));
  HV_CHECK(require_paired(config));
  auto profile = state.active_profile_id->get();
  if (!profile) profile = config.profile_id;
  if (!profile) return {};

  HV_ASSIGN(auto day, today_daily_state(*state.db, *ctx.clock, *profile));
  auto client = backend_client(config, ctx.process->transport_factory);
  client.set_deadline(deadline);
  auto reply = push_daily_state(client, day, *profile, ctx.process->session_flags);
  if (!reply) {
    const auto& e = reply.error();
    if (e.kind == SyncError::Kind::Supabase && e.supabase.timed_out) return fail(kTimedOut);
    return fail(reply.error().display());
  }
  HV_ASSIGN(auto limit_minutes, effective_daily_limit(*state.db, *ctx.clock, *profile));
  if (store_shared_budget(*state.db, *ctx.clock, *profile, day.date, *reply, static_cast<double>(limit_minutes)))
    emit_cloud_changed(ctx.emit, {"daily_state"}, std::nullopt);
  return {};
}

void instant_daily_state_push(const FamilyContext& ctx) {
  auto r = push_daily_state_now(ctx);
  if (r)
    log::print("[InstantSync] Daily state pushed successfully");
  else if (r.error().message == kDeviceNotRegisteredText)
    // A device without a family has nothing to push to; each change of the budget would say so.
    log::debug(log_target::kSupabaseSync, "[InstantSync] Daily state push failed: {}", r.error().message);
  else
    log::print("[InstantSync] Daily state push failed: {}", r.error().message);
}

void spawn_instant_daily_state_push(const FamilyContext& ctx) {
  if (!ctx.runtime) return;
  InstantPushGate& gate = ctx.process->part<InstantPushGate>();
  {
    std::lock_guard lock(gate.mu);
    if (gate.spawned) {
      gate.again = true;
      return;
    }
    gate.spawned = true;
  }
  ctx.runtime->spawn([ctx] {
    InstantPushGate& own = ctx.process->part<InstantPushGate>();
    for (;;) {
      instant_daily_state_push(ctx);
      std::lock_guard lock(own.mu);
      if (!own.again) {
        own.spawned = false;
        return;
      }
      own.again = false;
    }
  });
}

}  // namespace holvanta
