#include "app/shutdown.hpp"

#include "app/process_values.hpp"
#include "store/app_state.hpp"
#include "store/settings.hpp"
#include "store/usage_logs.hpp"
#include "util/log.hpp"

namespace holvanta {
namespace {
constexpr const char* kTarget = "holvanta_lib::commands::supabase";
constexpr const char* kOffTimerTarget = "holvanta_lib::off_timer";
}  // namespace

void on_app_exit(const AppHandle& app) {
  if (exit_started().exchange(true)) return;
  if (!app.state || !app.state->db) return;
  Database& db = *app.state->db;

  if (auto st = set_clean_exit(db, 1); !st) {
    log::error(kTarget, "[Shutdown] Failed to mark a clean exit: {}", st.error().message);
  }

  // The activity monitor's open segment is closed here once the monitor keeps segments
  // (close_segment_at at the current UTC time).

  auto open = open_off_timer_log(db);
  if (!open) {
    log::error(kOffTimerTarget, "[OffTimer] Failed to read the open segment: {}", open.error().message);
  } else if (*open) {
    if (auto st = close_off_timer_log(db, (*open)->id, app.clock->wall()); !st) {
      log::error(kOffTimerTarget, "[OffTimer] Failed to close the open segment: {}", st.error().message);
    }
  }

  app.state->active_profile_id->with([&](std::optional<std::string>& id) {
    if (!id) return;
    if (auto st = close_active_session(db, *app.clock, *id); !st) {
      log::eprint("[Shutdown] close_active_session failed: {}", st.error().message);
    }
  });

  // The exit flush (daily state, "child_app_stopped", queued activity, offline mark; at most 5 s)
  // comes with the sync engine's shutdown work.
}

}  // namespace holvanta
