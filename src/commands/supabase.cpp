#include "commands/supabase.hpp"

#include <memory>

#include "commands/contexts.hpp"
#include "core/handle.hpp"
#include "core/process_state.hpp"
#include "core/sync_signal.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "sync/sync_drivers.hpp"
#include "sync/sync_events.hpp"
#include "sync/sync_service.hpp"
#include "sync/sync_steps.hpp"
#include "sync/transport.hpp"
#include "util/json.hpp"
#include "util/log.hpp"

namespace holvanta {

namespace {

struct Guarded {
  SyncService service;
  ProfileId profile;
  std::shared_ptr<void> pass;  // frees the pass flag when the last copy goes
};

// Takes the pass flag for one command's sync pass; it is free again as soon as the result goes.
Result<Guarded> take_guards(const AppHandle& app, AppState& state) {
  bool expected = false;
  if (!state.sync_in_progress->compare_exchange_strong(expected, true)) return fail("Sync already in progress");
  std::shared_ptr<void> pass(nullptr, [&state](void*) { state.sync_in_progress->store(false); });
  HV_ASSIGN(auto config, load_device_config(*state.db));
  HV_CHECK(require_paired(config));
  auto service = paired_service(config, app.process->transport_factory);
  if (!service) return fail(kMissingDeviceConfigText);
  ProfileId profile = state.active_profile_id->get();
  if (!profile) profile = config.profile_id;
  return Guarded{std::move(*service), profile, std::move(pass)};
}

// The step set start-up composed; before start-up (tests) the sync engine's own steps.
std::shared_ptr<const SyncSteps> steps_of(const AppHandle& app) {
  if (app.process->sync_steps) return app.process->sync_steps;
  return std::make_shared<const SyncSteps>(make_sync_steps(sync_step_deps(app)));
}

}  // namespace

Result<Json> periodic_sync(const AppHandle& app, AppState& state) {
  HV_ASSIGN(auto guards, take_guards(app, state));
  auto result = run_periodic_sync(*steps_of(app), guards.service, guards.profile, *state.db, *app.clock);
  return Json(sync_result_to_json(result));
}

Result<Json> sync_with_cloud(const AppHandle& app, AppState& state) {
  HV_ASSIGN(auto guards, take_guards(app, state));
  auto result = run_full_sync(*steps_of(app), guards.service, guards.profile, *state.db, *app.clock);
  const std::string text = result.error.value_or("");
  if (!result.success &&
      (text.find("Device not found") != std::string::npos || text.find("NotRegistered") != std::string::npos)) {
    // Only the pairing this pass spoke for: one made while it ran stays.
    const auto& token = guards.service.client.device_token();
    auto cleared = token ? clear_device_registration_of(*state.db, *app.clock, *token) : Result<bool>(false);
    if (cleared && *cleared) {
      log::print("[Sync] Device no longer exists in cloud, unpairing automatically...");
      emit_device_unpaired(event_sink(app));
    }
  }
  return Json(sync_result_to_json(result));
}

Result<Json> request_sync(const AppHandle& app, std::optional<bool> all) {
  app.process->sync_signal.raise(all.has_value() && !*all ? JOB_PARENT_CHANGES : JOB_ALL);
  return Json(nullptr);
}

Result<Json> get_realtime_status(const AppHandle& app) {
  return wire_json(RealtimeStatus{app.process->sync_signal.connected.load(std::memory_order_acquire)});
}

}  // namespace holvanta
