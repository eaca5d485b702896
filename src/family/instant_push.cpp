#include "family/instant_push.hpp"

#include <mutex>

#include "core/handle.hpp"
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

Status push_daily_state_now(const AppHandle& app, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock flight(app.process->part<InstantPushGate>().flight, std::defer_lock);
  if (!flight.try_lock_until(deadline)) return fail(kTimedOut);
  if (!app.state || !app.clock) return fail("App state not available");
  AppState& state = *app.state;

  HV_ASSIGN(auto config, load_device_config(*state.db));
  HV_CHECK(require_paired(config));
  auto profile = state.active_profile_id->get();
  if (!profile) profile = config.profile_id;
  if (!profile) return {};

  HV_ASSIGN(auto day, today_daily_state(*state.db, *app.clock, *profile));
  auto client = backend_client(config, app.process->transport_factory);
  client.set_deadline(deadline);
  auto reply = push_daily_state(client, day, *profile, app.process->session_flags);
  if (!reply) {
    const auto& e = reply.error();
    if (e.kind == SyncError::Kind::Supabase && e.supabase.timed_out) return fail(kTimedOut);
    return fail(reply.error().display());
  }
  HV_ASSIGN(auto limit_minutes, effective_daily_limit(*state.db, *app.clock, *profile));
  if (store_shared_budget(*state.db, *app.clock, *profile, day.date, *reply, static_cast<double>(limit_minutes)))
    emit_cloud_changed(app, {"daily_state"}, std::nullopt);
  return {};
}

void instant_daily_state_push(const AppHandle& app) {
  auto r = push_daily_state_now(app);
  if (r)
    log::print("[InstantSync] Daily state pushed successfully");
  else if (r.error().message == kDeviceNotRegisteredText)
    // A device without a family has nothing to push to; each change of the budget would say so.
    log::debug(log_target::kSupabaseSync, "[InstantSync] Daily state push failed: {}", r.error().message);
  else
    log::print("[InstantSync] Daily state push failed: {}", r.error().message);
}

void spawn_instant_daily_state_push(const AppHandle& app) {
  if (!app.runtime) return;
  InstantPushGate& gate = app.process->part<InstantPushGate>();
  {
    std::lock_guard lock(gate.mu);
    if (gate.spawned) {
      gate.again = true;
      return;
    }
    gate.spawned = true;
  }
  app.runtime->spawn([app] {
    InstantPushGate& own = app.process->part<InstantPushGate>();
    for (;;) {
      instant_daily_state_push(app);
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
