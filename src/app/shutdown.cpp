#include "app/shutdown.hpp"

#include "app/process_state.hpp"
#include "app/startup.hpp"
#include "commands/contexts.hpp"
#include "core/handle.hpp"
#include "family/exit_flush.hpp"
#include "monitor/activity_monitor.hpp"
#include "monitor/off_timer.hpp"
#include "store/app_state.hpp"
#include "store/settings.hpp"
#include "store/usage_logs.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

void on_app_exit(const AppHandle& app, const ExitFlushLimits& limits) {
  if (app.process->part<AppProcessState>().exit_started.exchange(true)) return;
  // Nothing may reopen a log or a segment behind the closing steps.
  stop_watchers(app);
  Database& db = *app.state->db;

  if (auto st = set_clean_exit(db, 1); !st) {
    log::error(log_target::kCommandsSupabase, "[Shutdown] Failed to mark a clean exit: {}", st.error().message);
  }

  app.monitor->close_segment_at(app.clock->wall());
  close_open_off_timer_segment(db, *app.clock);

  app.state->active_profile_id->with([&](std::optional<std::string>& id) {
    if (!id) return;
    if (auto st = close_active_session(db, *app.clock, *id); !st) {
      log::eprint("[Shutdown] close_active_session failed: {}", st.error().message);
    }
  });

  if (!run_bounded_exit_flush(family_context(app), app.monitor, limits))
    log::warn(log_target::kCommandsSupabase, "[Shutdown] exit flush ran out of time");
}

}  // namespace holvanta
