#include "commands/supabase.hpp"

#include <nlohmann/json.hpp>

#include <memory>

#include "core/handle.hpp"
#include "sync/cloud_calls.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "sync/daily_state_push.hpp"
#include "sync/scheduler.hpp"
#include "sync/sync_events.hpp"
#include "sync/transport.hpp"
#include "core/sync_signal.hpp"
#include "util/log.hpp"

namespace holvanta {

using nlohmann::json;

namespace {

struct SyncOutcome {
  bool success = true;
  bool settings_updated = false;
  uint32_t schedule_entries = 0;
  int64_t time_added = 0;
  std::optional<std::string> error;
  std::optional<std::string> active_profile_id;
};

json to_json(const SyncOutcome& o) {
  json j;
  j["success"] = o.success;
  j["settingsUpdated"] = o.settings_updated;
  j["scheduleEntries"] = o.schedule_entries;
  j["timeAdded"] = o.time_added;
  j["error"] = o.error ? json(*o.error) : json(nullptr);
  j["activeProfileId"] = o.active_profile_id ? json(*o.active_profile_id) : json(nullptr);
  return j;
}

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
  auto config = load_device_config(*state.db);
  if (!config) return std::unexpected(config.error());
  if (!config->is_registered) return fail("Device not registered");
  if (!config->device_id || !config->device_token) return fail("Missing device configuration");
  ProfileId profile = state.active_profile_id->get();
  if (!profile) profile = config->profile_id;
  auto client = client_from_config(*config, new_transport(app.process->transport_factory));
  return Guarded{new_sync_service(std::move(client), *config->device_id), profile, std::move(pass)};
}

// The step set app/ composed at start-up; before start-up (tests) the sync engine's own.
SchedulerSteps sync_steps_of(const AppHandle& app) {
  return app.process->sync_steps ? *app.process->sync_steps : built_sync_steps();
}

}  // namespace

Result<json> periodic_sync(const AppHandle& app, AppState& state) {
  auto guards = take_guards(app, state);
  if (!guards) return std::unexpected(guards.error());
  const SchedulerSteps steps = sync_steps_of(app);
  SyncService& service = guards->service;
  ProfileId profile = guards->profile;
  SyncOutcome out;

  if (steps.pull_config) {
    if (auto pulled = steps.pull_config(service, app, profile)) {
      out.settings_updated = pulled->applied;
      out.schedule_entries = pulled->schedule_entries;
      if (pulled->new_active_profile_id && pulled->new_active_profile_id != profile) {
        profile = pulled->new_active_profile_id;
        out.active_profile_id = profile;
      }
    }
  }
  if (profile) {
    if (steps.sync_time_requests) {
      if (auto minutes = steps.sync_time_requests(service, app, *profile)) out.time_added = static_cast<int64_t>(*minutes);
    }
    if (steps.sync_daily_state) (void)steps.sync_daily_state(service, app, *profile);
  }
  // The usage-log upload of this pass joins `upload_activity` when it is built.
  if (steps.send_heartbeat) steps.send_heartbeat(service, app);
  if (steps.report_os_account) steps.report_os_account(service, app, guards->profile);
  (void)set_last_sync_at(*state.db, *app.clock);
  if (steps.run_remote_commands) steps.run_remote_commands(service, app);
  if (steps.pull_restrictions) steps.pull_restrictions(service, app);
  if (steps.report_active_apps) steps.report_active_apps(service, app);
  return to_json(out);
}

Result<json> sync_with_cloud(const AppHandle& app, AppState& state) {
  auto guards = take_guards(app, state);
  if (!guards) return std::unexpected(guards.error());
  const SchedulerSteps steps = sync_steps_of(app);
  SyncService& service = guards->service;
  ProfileId profile = guards->profile;
  SyncOutcome out;

  auto stopped = [&](const SyncError& e) -> Result<json> {
    std::string text = e.display();
    if (text.find("Device not found") != std::string::npos || text.find("NotRegistered") != std::string::npos) {
      // Only the pairing this pass spoke for: one made while it ran stays.
      const auto& token = service.client.device_token();
      auto cleared = token ? clear_device_registration_of(*state.db, *app.clock, *token) : Result<bool>(false);
      if (cleared && *cleared) {
        log::print("[Sync] Device no longer exists in cloud, unpairing automatically...");
        emit_device_unpaired(app);
      }
    }
    SyncOutcome failed;
    failed.success = false;
    failed.error = text;
    return to_json(failed);
  };

  if (auto pushed = push_profiles(service.client, *state.db); !pushed)
    log::print("Error pushing profiles: {}", pushed.error().display());
  if (profile) {
    log::print("[Sync] full_sync: Syncing for active profile {}", *profile);
    if (auto day = sync_daily_state(service, *state.db, *app.clock, *profile, app.process->session_flags); !day) {
      // A store that cannot give the day's figures (its settings unreadable, say) does not stop the
      // sync; the day is not pushed with a guessed limit either, which would grant a full budget.
      if (day.error().kind != SyncError::Kind::Database) return stopped(day.error());
      log::print("[Sync] full_sync: daily state not synced: {}", day.error().display());
    }
  }
  (void)send_heartbeat(service.client);
  (void)set_last_sync_at(*state.db, *app.clock);
  if (steps.run_remote_commands) steps.run_remote_commands(service, app);
  if (steps.pull_restrictions) steps.pull_restrictions(service, app);
  return to_json(out);
}

Result<json> request_sync(const AppHandle& app, std::optional<bool> all) {
  app.process->sync_signal.raise(all.has_value() && !*all ? JOB_PARENT_CHANGES : JOB_ALL);
  return json(nullptr);
}

Result<json> get_realtime_status(const AppHandle& app) {
  return json{{"connected", app.process->sync_signal.connected.load(std::memory_order_acquire)}};
}

}  // namespace holvanta
