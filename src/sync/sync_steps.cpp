// The table of the sync steps that exist. A later step plugs in here with one line.
#include <nlohmann/json.hpp>

#include "core/handle.hpp"
#include "store/app_state.hpp"
#include "sync/daily_state_push.hpp"
#include "sync/scheduler.hpp"

namespace holvanta {

SchedulerSteps built_sync_steps() {
  SchedulerSteps s;
  s.sync_daily_state = [](const SyncService& service, const AppHandle& app, const std::string& profile) {
    return sync_daily_state(service, *app.state->db, *app.clock, profile, app.process->session_flags);
  };
  s.send_heartbeat = [](const SyncService& service, const AppHandle&) { (void)send_heartbeat(service.client); };
  return s;
}

}  // namespace holvanta
