// The sync steps as one set: a slot per step, filled once by the composition (app/), where the
// store, the clock, the monitor, the platform, the shell and the family's steps are all reachable.
// Each slot is one step of its own and returns its error; the three drivers run the same set:
// the scheduler by job bit, `periodic_sync` and `sync_with_cloud` each in their own order
// (sync_drivers.hpp). A step added later is one more slot, and reaches all three.
//
// An empty slot is a step that does not exist in this build: the drivers skip it. The slots take
// only the pass's service and profile; everything else is bound when the set is built. Steps run
// one at a time inside one pass; they may be called from any thread that runs a pass.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sync/config_pull.hpp"
#include "sync/os_account.hpp"
#include "sync/supabase_client.hpp"

namespace holvanta {

class ActivityMonitor;
class AppState;
class Clock;
class Platform;
class ProcessState;

struct SyncSteps {
  // Configuration (0x001): the pull with its weekly schedule, as the scheduler and periodic_sync
  // run it; the full sync runs its parts as own steps.
  std::function<SyncExpected<ConfigPullOutcome>(const SyncService&, const ProfileId&)> pull_config;
  std::function<SyncExpected<AppliedConfig>(const SyncService&, const ProfileId&)> pull_settings;
  std::function<SyncExpected<void>(const SyncService&)> push_profiles;
  std::function<SyncExpected<uint32_t>(const SyncService&, const std::string&)> pull_weekly_schedule;

  // Time requests (0x002), for a profile.
  std::function<SyncExpected<void>(const SyncService&, const std::string&)> retry_unsynced_time_requests;
  std::function<SyncExpected<int32_t>(const SyncService&, const std::string&)> apply_approved_requests;
  std::function<SyncExpected<void>(const SyncService&, const std::string&)> refresh_pending_requests;

  // Remote commands (0x004) and restrictions (0x008).
  std::function<void(const SyncService&)> run_remote_commands;
  std::function<void(const SyncService&)> pull_restrictions;

  // Daily state (0x020): whether the other devices' share of the day changed.
  std::function<SyncExpected<bool>(const SyncService&, const std::string&)> sync_daily_state;
  std::function<void(const SyncService&)> send_heartbeat;
  std::function<void(const SyncService&)> cleanup_time_requests_daily;

  // Activity (0x040).
  std::function<void(const SyncService&)> flush_activity_events;
  std::function<void(const SyncService&)> upload_site_visits;
  std::function<void(const SyncService&, const std::string&)> push_usage_logs;

  // Active and running applications (0x080).
  std::function<void(const SyncService&)> report_active_app;
  std::function<void(const SyncService&)> push_running_apps;

  // Account housekeeping (0x100), for the active profile, and its installed-applications push.
  std::function<void(const SyncService&, const ProfileId&)> report_os_account;
  std::function<void(const SyncService&)> auto_push_installed_apps;

  // The scheduler's finish after a pass that changed the settings: the Dock policy.
  std::function<void()> apply_dock_policy;
};

// What the sync library's own steps are built from. `state` and `clock` are required; without a
// monitor the activity, site-visit, active-application and restriction steps have nothing to do;
// without a platform no application is running and accessibility is not trusted. The rest are the
// parts that live above the sync library (the composition supplies them): how a profile's login
// ends, the account step's inputs and the remote commands.
struct SyncStepDeps {
  std::shared_ptr<AppState> state;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<ActivityMonitor> monitor;
  std::shared_ptr<Platform> platform;
  std::weak_ptr<ProcessState> process;  // its session flags; none: never locked nor paused
  EndLogin end_login;
  OsAccountInputs os_account;
  std::function<void(const SyncService&)> run_remote_commands;
};

// Fills every slot. The set owns the process-wide memory of its steps (the account report sent
// this run, the last running-applications push): build it once per process.
SyncSteps make_sync_steps(SyncStepDeps deps);

// The three time-request steps in their order, never failing; the minutes applied.
int32_t sync_time_requests(const SyncSteps& steps, const SyncService& service, const std::string& child_id);

}  // namespace holvanta
