#include "app/event_table.hpp"

#include "app/run_events.hpp"
#include "app/tray.hpp"
#include "commands/command_events.hpp"
#include "monitor/monitor_events.hpp"
#include "shell/shell.hpp"
#include "sync/sync_events.hpp"
#include "update/self_update.hpp"

namespace holvanta {

const std::vector<EventSpec>& event_table() {
  static const std::vector<EventSpec> table = {
      event_spec(kBlockedAppKilled),
      event_spec(kCloseRequested),
      event_spec(kCloudChanged),
      event_spec(kDailyStateChanged),
      event_spec(kDeviceUnpaired),
      event_spec(kExpiredActionFailed),
      event_spec(kForegroundAppChanged),
      event_spec(kIdlePauseChanged),
      event_spec(kRealtimeStatus),
      event_spec(kRemoteApplyRestrictions),
      event_spec(kRemoteRefreshApps),
      event_spec(kRemoteRefreshRunning),
      event_spec(kRemoteTimerStateApplied),
      event_spec(kRequestQuit),
      event_spec(kSessionLockChanged),
      event_spec(kUpdateDownloaded),
      event_spec(kUpdateFailed),
      event_spec(kUpdateInstalling),
      event_spec(kUpdateProgress),
      event_spec(kWindowVisibilityChanged),
  };
  return table;
}

}  // namespace holvanta
