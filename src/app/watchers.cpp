#include "app/watchers.hpp"

#include <cmath>

#include "app/dock.hpp"
#include "app/overlay.hpp"
#include "commands/effects.hpp"
#include "commands/timer.hpp"
#include "core/main_thread.hpp"
#include "monitor/activity_monitor.hpp"
#include "monitor/activity_tick.hpp"
#include "monitor/session_guard.hpp"
#include "monitor/sites.hpp"
#include "platform/platform.hpp"
#include "shell/shell.hpp"
#include "store/app_state.hpp"
#include "store/daily_state.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/runtime.hpp"
#include "util/tick_thread.hpp"

namespace holvanta {
namespace {

constexpr const char* kIdleIndicator = "idle-indicator";
constexpr const char* kEyeBreak = "eye-break";
class AppMonitorEffects final : public MonitorEffects {
 public:
  explicit AppMonitorEffects(AppHandle app) : app_(std::move(app)) {}

  void emit(const std::string& event, const Json& payload) override { app_.shell->emit(event, payload); }
  void request_budget_push() override { app_.process->sync_signal.raise(JOB_BUDGET); }
  void show_idle_indicator() override {
    app_.runtime->spawn([app = app_] { holvanta::show_idle_indicator(app); });
  }
  void resume_idle_indicator() override { holvanta::resume_idle_indicator(app_); }
  void show_eye_break() override {
    app_.runtime->spawn_blocking([app = app_] { holvanta::show_eye_break(app); });
  }
  void day_expired(const std::string& action) override {
    push_state_and_nudge(app_);
    show_main_window(app_);
    if (action == "logout" || action == "shutdown") return;  // after their countdown
    carry_out_expired_action(action);
  }
  void carry_out_expired_action(const std::string& action) override {
    to_main(app_, [app = app_, action] { (void)execute_time_expired_action(app, *app.state, action); });
  }

 private:
  AppHandle app_;
};

bool window_open(const AppHandle& app, const char* label) {
  auto open = on_main(app, [&]() -> Result<bool> { return app.shell->has_window(label); });
  return open && *open;
}

template <typename Pass>
void run_guarded(const char* target, const char* tag, Pass pass) {
  try {
    pass();
  } catch (const std::exception& e) {
    log::error(target, "{} pass failed: {}", tag, e.what());
  } catch (...) {
    log::error(target, "{} pass failed: unknown exception", tag);
  }
}

int64_t minutes_left(const AppHandle& app) {
  auto profile = app.state->active_profile_id->get();
  if (!profile) return 0;
  auto day = today_daily_state(*app.state->db, *app.clock, *profile);
  if (!day) return 0;
  const double left = std::floor(day->remaining_minutes);
  return std::isfinite(left) && left > 0 ? static_cast<int64_t>(left) : 0;
}

}  // namespace

std::shared_ptr<MonitorEffects> make_app_monitor_effects(const AppHandle& app) {
  return std::make_shared<AppMonitorEffects>(app);
}

void show_idle_indicator(const AppHandle& app) {
  if (window_open(app, kIdleIndicator)) return;
  const std::string url = fmt::format("idle-indicator.html?lang={}&left={}", ui_lang(app), minutes_left(app));
  if (auto opened = open_overlay_window(app, kIdleIndicator, url); !opened) {
    log::warn(log_target::kIdleIndicator, "[IdleIndicator] could not show: {}", opened.error().message);
  }
}

void resume_idle_indicator(const AppHandle& app) {
  to_main(app, [app] {
    if (!app.shell->has_window(kIdleIndicator)) return;
    (void)app.shell->eval_script(kIdleIndicator, "window.__resume && window.__resume()");
    app.runtime->spawn_blocking([app] {
      app_sleep(app, std::chrono::milliseconds(1500));
      to_main(app, [app] {
        if (app.shell->has_window(kIdleIndicator)) (void)app.shell->close_window(kIdleIndicator);
      });
    });
  });
}

void show_eye_break(const AppHandle& app) {
  if (window_open(app, kEyeBreak)) return;
  const std::string url = fmt::format("eye-break.html?lang={}", ui_lang(app));
  auto opened = open_overlay_window(app, kEyeBreak, url);
  if (!opened) {
    log::warn(log_target::kEyeBreak, "[EyeBreak] could not show: {}", opened.error().message);
    return;
  }
  if (!*opened) return;
  log::info(log_target::kEyeBreak, "[EyeBreak] reminder shown");
  app_sleep(app, std::chrono::seconds(23));
  to_main(app, [app] {
    if (app.shell->has_window(kEyeBreak)) (void)app.shell->close_window(kEyeBreak);
  });
}

Watchers::Watchers(AppHandle app) : app_(std::move(app)), effects_(make_app_monitor_effects(app_)) {}

Watchers::~Watchers() { stop(); }

void Watchers::start_session_guard() {
  const bool locked = probe_os_session_locked(*app_.platform);
  app_.process->session_flags.os_session_locked.store(locked);
  log::info(log_target::kSessionGuard, "[SessionGuard] Started, OS session {}", locked ? "locked" : "unlocked");
  guard_ = std::make_unique<SessionGuard>(
      GuardContext{*app_.state, *app_.clock, *app_.platform, app_.process->session_flags, *effects_});
}

Status Watchers::start_activity_monitor(std::shared_ptr<ActivityMonitor> monitor) {
  app_.monitor = std::move(monitor);
  activity_ = std::make_unique<ActivityTicker>(*app_.monitor, *app_.platform, *app_.clock, *effects_);
  // One thread for both: the guard acts on what the monitor saw in front in the same pass (a lock
  // screen in front), which running them in order gives without a hand-over between threads, and
  // the machine wakes once a second rather than twice. Each runs behind its own barrier, so one
  // failing pass never skips the other.
  auto thread = TickThread::start({kWatchThreadName, std::chrono::seconds(1), log_target::kActivity, "[Watchers]"},
                                  [activity = activity_.get(), guard = guard_.get()] {
                                    run_guarded(log_target::kActivity, "[Activity]", [&] { activity->tick(); });
                                    if (!guard) return;
                                    run_guarded(log_target::kSessionGuard, "[SessionGuard]",
                                                [&] { guard->tick(activity->lock_screen_in_front()); });
                                  });
  if (!thread) {
    if (guard_) {
      log::error(log_target::kSessionGuard, "[SessionGuard] Failed to spawn thread: {}", thread.error().message);
    }
    return std::unexpected(thread.error());
  }
  watch_thread_ = std::move(*thread);
  return {};
}

void Watchers::start_site_visits() {
  sites_ = std::make_unique<SiteTracker>(*app_.state, *app_.monitor, *app_.platform, *app_.clock,
                                         app_.process->session_flags);
  auto thread = TickThread::start_paced({"site-visits", std::chrono::seconds(2), log_target::kSites, "[Sites]"},
                                        [sites = sites_.get()] {
                                          sites->tick();
                                          return sites->next_wait();
                                        });
  if (!thread) {
    log::error(log_target::kSites, "[Sites] Failed to spawn thread: {}", thread.error().message);
    return;
  }
  sites_thread_ = std::move(*thread);
}

void Watchers::stop() {
  for (auto* t : {sites_thread_.get(), watch_thread_.get()}) {
    if (t) t->stop();
  }
}

}  // namespace holvanta
