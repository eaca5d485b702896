#include "sync/sync_drivers.hpp"

#include "store/device_config.hpp"
#include "util/log.hpp"

namespace holvanta {

namespace {

template <typename F, typename... Args>
void run(const F& step, Args&&... args) {
  if (step) (void)step(std::forward<Args>(args)...);
}

}  // namespace

int32_t sync_time_requests(const SyncSteps& steps, const SyncService& service, const std::string& child_id) {
  run(steps.retry_unsynced_time_requests, service, child_id);
  int32_t minutes = 0;
  if (steps.apply_approved_requests) {
    if (auto applied = steps.apply_approved_requests(service, child_id)) minutes = *applied;
  }
  run(steps.refresh_pending_requests, service, child_id);
  return minutes;
}

SyncResult run_periodic_sync(const SyncSteps& steps, const SyncService& service, ProfileId profile, Database& db,
                             const Clock& clock) {
  SyncResult out;
  const ProfileId chosen = profile;
  if (steps.pull_config) {
    if (auto pulled = steps.pull_config(service, profile)) {
      out.settings_updated = pulled->applied;
      out.schedule_entries = pulled->schedule_entries;
      if (pulled->new_active_profile_id && pulled->new_active_profile_id != profile) {
        profile = pulled->new_active_profile_id;
        out.active_profile_id = profile;
      }
    }
  }
  if (profile) {
    out.time_added = sync_time_requests(steps, service, *profile);
    run(steps.sync_daily_state, service, *profile);
    run(steps.push_usage_logs, service, *profile);
  }
  run(steps.send_heartbeat, service);
  run(steps.report_os_account, service, chosen);
  (void)set_last_sync_at(db, clock);
  run(steps.run_remote_commands, service);
  run(steps.pull_restrictions, service);
  run(steps.flush_activity_events, service);
  run(steps.report_active_app, service);
  run(steps.push_running_apps, service);
  return out;
}

SyncResult run_full_sync(const SyncSteps& steps, const SyncService& service, ProfileId profile, Database& db,
                         const Clock& clock) {
  SyncResult out;
  auto stopped = [](const SyncError& e) {
    SyncResult failed;
    failed.success = false;
    failed.error = e.display();
    return failed;
  };

  if (steps.pull_settings) {
    auto pulled = steps.pull_settings(service, profile);
    if (!pulled) return stopped(pulled.error());
    out.settings_updated = pulled->applied;
    if (pulled->new_active_profile_id && pulled->new_active_profile_id != profile) {
      log::print("[Sync] Active profile ID changed to {}", reply_excerpt(*pulled->new_active_profile_id));
      profile = pulled->new_active_profile_id;
      out.active_profile_id = profile;
    }
  }
  if (steps.push_profiles) {
    if (auto pushed = steps.push_profiles(service); !pushed)
      log::print("Error pushing profiles: {}", pushed.error().display());
  }
  if (profile) {
    const std::string& id = *profile;
    log::print("[Sync] full_sync: Syncing for active profile {}", id);
    if (steps.pull_weekly_schedule) {
      auto entries = steps.pull_weekly_schedule(service, id);
      if (!entries) return stopped(entries.error());
      out.schedule_entries = *entries;
    }
    if (steps.retry_unsynced_time_requests) {
      if (auto st = steps.retry_unsynced_time_requests(service, id); !st) return stopped(st.error());
    }
    if (steps.apply_approved_requests) {
      auto minutes = steps.apply_approved_requests(service, id);
      if (!minutes) return stopped(minutes.error());
      out.time_added = *minutes;
    }
    if (steps.refresh_pending_requests) {
      if (auto st = steps.refresh_pending_requests(service, id); !st) return stopped(st.error());
    }
    if (steps.sync_daily_state) {
      // A store that cannot give the day's figures does not stop the sync; the day is not pushed
      // with a guessed limit either, which would grant a full budget.
      if (auto day = steps.sync_daily_state(service, id); !day) {
        if (day.error().kind != SyncError::Kind::Database) return stopped(day.error());
        log::print("[Sync] full_sync: daily state not synced: {}", day.error().display());
      }
    }
    run(steps.push_usage_logs, service, id);
  }
  run(steps.send_heartbeat, service);
  run(steps.auto_push_installed_apps, service);
  run(steps.cleanup_time_requests_daily, service);
  (void)set_last_sync_at(db, clock);
  run(steps.run_remote_commands, service);
  run(steps.pull_restrictions, service);
  run(steps.flush_activity_events, service);
  run(steps.report_active_app, service);
  return out;
}

}  // namespace holvanta
