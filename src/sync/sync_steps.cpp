#include "sync/sync_steps.hpp"

#include <atomic>

#include "core/process_state.hpp"
#include "monitor/activity_monitor.hpp"
#include "platform/platform.hpp"
#include "store/app_state.hpp"
#include "store/profiles.hpp"
#include "sync/activity_upload.hpp"
#include "sync/app_reports.hpp"
#include "sync/cloud_calls.hpp"
#include "sync/daily_state_push.hpp"
#include "sync/restrictions_pull.hpp"
#include "sync/time_request_sync.hpp"
#include "sync/usage_log_upload.hpp"
#include "sync/weekly_schedule_pull.hpp"

namespace holvanta {

namespace {

// The memory the steps keep for the life of the process.
struct StepMemory {
  std::atomic<bool> os_account_reported{false};
  RunningAppsPush running_apps_last_push;
};

bool site_tracking_enabled(AppState& state) {
  auto active = state.active_profile_id->get();
  if (!active) return false;
  auto settings = load_profile_settings(*state.db, *active);
  return settings && settings->track_sites;
}

}  // namespace

SyncSteps make_sync_steps(SyncStepDeps deps) {
  auto d = std::make_shared<const SyncStepDeps>(std::move(deps));
  auto memory = std::make_shared<StepMemory>();
  Database& db = *d->state->db;
  const Clock& clock = *d->clock;
  SyncSteps s;

  s.pull_config = [d, &db](const SyncService& svc, const ProfileId& profile) {
    return pull_config(svc, db, profile, d->end_login);
  };
  s.pull_settings = [d, &db](const SyncService& svc, const ProfileId& profile) {
    return pull_settings(svc, db, profile, d->end_login);
  };
  s.push_profiles = [d, &db](const SyncService& svc) { return push_profiles(svc.client, db); };
  s.pull_weekly_schedule = [d, &db](const SyncService& svc, const std::string& profile) -> SyncExpected<uint32_t> {
    HV_ASSIGN(auto entries, pull_weekly_schedule(svc, db, profile, std::nullopt));
    return static_cast<uint32_t>(entries.size());
  };

  s.retry_unsynced_time_requests = [d, &db, &clock](const SyncService& svc, const std::string& child) {
    auto process = d->process.lock();
    return retry_unsynced_time_requests(svc, db, clock, child, process ? &process->part<RequestFlights>() : nullptr);
  };
  s.apply_approved_requests = [d, &db, &clock](const SyncService& svc, const std::string& child) {
    return apply_approved_requests(svc, db, clock, child);
  };
  s.refresh_pending_requests = [d, &db, &clock](const SyncService& svc, const std::string& child) {
    return refresh_pending_requests(svc, db, clock, child);
  };

  s.run_remote_commands = d->run_remote_commands;
  s.pull_restrictions = [d](const SyncService& svc) {
    pull_restrictions(svc, d->state->active_profile_id->get(), d->monitor.get());
  };

  s.sync_daily_state = [d, &db, &clock](const SyncService& svc, const std::string& profile) {
    const SessionFlags none;
    auto process = d->process.lock();
    return sync_daily_state(svc, db, clock, profile, process ? process->session_flags : none);
  };
  s.send_heartbeat = [](const SyncService& svc) { (void)send_heartbeat(svc.client); };
  s.cleanup_time_requests_daily = [d, &db, &clock](const SyncService& svc) {
    cleanup_time_requests_daily(svc, db, clock);
  };

  s.flush_activity_events = [d](const SyncService& svc) {
    if (d->monitor) flush_activity_events(svc, *d->monitor);
  };
  s.upload_site_visits = [d](const SyncService& svc) {
    if (!d->monitor) return;
    upload_site_visits(svc, *d->monitor, site_tracking_enabled(*d->state),
                       d->platform && d->platform->accessibility_trusted());
  };
  s.push_usage_logs = [d, &db](const SyncService& svc, const std::string& child) {
    (void)push_usage_logs(svc, db, child);
  };

  s.report_active_app = [d](const SyncService& svc) {
    if (!d->monitor) return;
    if (auto update = take_active_app_update(*d->monitor)) upsert_active_app(svc, *update);
  };
  s.push_running_apps = [d, memory](const SyncService& svc) {
    if (d->platform) push_running_apps(svc, *d->platform, memory->running_apps_last_push, *d->clock);
  };

  s.report_os_account = [d, memory, &db, &clock](const SyncService& svc, const ProfileId& child) {
    report_os_account(svc, db, clock, child, memory->os_account_reported, d->os_account);
  };
  s.auto_push_installed_apps = [d, &db, &clock](const SyncService& svc) {
    if (d->os_account.scan_installed_apps) auto_push_installed_apps(svc, db, clock, d->os_account.scan_installed_apps);
  };
  return s;
}

}  // namespace holvanta
