#include "app/system_commands.hpp"

#include "app/dock.hpp"
#include "app/os_user_admin.hpp"
#include "app/shutdown.hpp"
#include "commands/contexts.hpp"
#include "commands/parent_auth.hpp"
#include "core/handle.hpp"
#include "family/notifications.hpp"
#include "monitor/sites.hpp"
#include "platform/platform.hpp"
#include "shell/shell.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "sync/backend_url.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {

Result<Json> not_found() { return fail(kMainWindowNotFound); }

Platform::SessionRequestDone log_refusal(const char* request) {
  return [request](const Status& outcome) {
    if (!outcome) log::warn(log_target::kShell, "[Shell] the {} was refused: {}", request, outcome.error().message);
  };
}

}  // namespace

Result<Json> quit_app(const AppHandle& app, AppState& state) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  state.quit_allowed->set(true);
  on_app_exit(app);
  app.shell->request_exit(0);
  return Json();
}

Result<Json> allow_quit(const AppHandle& app, AppState& state) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  state.quit_allowed->set(true);
  return Json();
}

Result<Json> mark_planned_exit(AppState& state, bool planned) {
  HV_CHECK(set_clean_exit(*state.db, planned ? 1 : 0));
  return Json();
}

Result<Json> hide_window(const AppHandle& app) {
  Shell& shell = *app.shell;
  if (!shell.has_window(kMainWindow)) return not_found();
  HV_CHECK(shell.hide_window(kMainWindow));
  return Json();
}

Result<Json> show_window(const AppHandle& app) {
  show_main_window(app);
  Shell& shell = *app.shell;
  if (!shell.has_window(kMainWindow)) return not_found();
  HV_CHECK(shell.unminimize_window(kMainWindow));
  HV_CHECK(shell.show_window(kMainWindow));
  HV_CHECK(shell.focus_window(kMainWindow));
  return Json();
}

Result<Json> system_shutdown(const AppHandle& app) {
  app.platform->request_shutdown(log_refusal("shut-down"));
  return Json();
}

Result<Json> system_logout(const AppHandle& app) {
  app.platform->request_logout(log_refusal("log-out"));
  return Json();
}

Result<Json> is_site_tracking_on(const AppHandle& app) { return is_site_tracking_enabled(*app.state); }

Result<Json> frontend_ready(const AppHandle& app, AppState& state, bool is_expired) {
  Shell& shell = *app.shell;
  state.frontend_is_ready->set(true);
  HV_ASSIGN(auto settings, load_settings(*state.db));
  auto pin = has_pin_hash(*state.db);
  bool hidden_start = settings.hidden_mode && settings.onboarding_completed && pin && *pin;
  if (shell.has_window(kMainWindow)) {
    if (hidden_start && !is_expired) {
      HV_CHECK(shell.hide_window(kMainWindow));
    } else {
      HV_CHECK(shell.show_window(kMainWindow));
      HV_CHECK(shell.focus_window(kMainWindow));
    }
  }
  notify_parent(family_context(app), "child_app_started", Json::object());
  return Json();
}

Result<Json> set_overlay_mode(const AppHandle& app, AppState& state, bool enable) {
  state.overlay_mode->set(enable);
  apply_dock_policy(app);
  Shell& shell = *app.shell;
  if (!shell.has_window(kMainWindow)) return not_found();
  // Each step is sent whatever became of the one before.
  if (enable) {
    (void)shell.show_window(kMainWindow);
    (void)shell.focus_window(kMainWindow);
    (void)shell.set_resizable(kMainWindow, false);
    (void)shell.set_always_on_top(kMainWindow, true);
    (void)shell.set_fullscreen(kMainWindow, true);
    (void)shell.focus_window(kMainWindow);
  } else {
    (void)shell.set_always_on_top(kMainWindow, false);
    (void)shell.set_fullscreen(kMainWindow, false);
    (void)shell.set_resizable(kMainWindow, true);
    (void)shell.set_closable(kMainWindow, true);
    (void)shell.set_minimizable(kMainWindow, true);
    (void)shell.set_skip_taskbar(kMainWindow, false);
    (void)shell.show_window(kMainWindow);
    (void)shell.focus_window(kMainWindow);
  }
  return Json();
}

Result<Json> is_os_user_admin(const AppHandle& app) {
  auto admin = detect_os_user_admin(app);
  if (!admin) return Json();
  return *admin;
}

Result<Json> check_macos_accessibility_permission(const AppHandle& app) {
  return wire_json(AccessibilityStatus{app.platform->accessibility_trusted()});
}

Result<Json> request_macos_accessibility_permission(const AppHandle& app) {
  Platform& platform = *app.platform;
  platform.prompt_accessibility_trust();
  if (auto st = platform.open_accessibility_settings(); !st) {
    return fail("Failed to open System Settings: " + st.error().message);
  }
  return Json();
}

Result<Json> set_supabase_credentials(const AppHandle& app, AppState& state, std::string_view url,
                                      std::string_view anon_key) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  HV_CHECK(check_backend_url(url));
  HV_CHECK(save_supabase_credentials(*state.db, *app.clock, url, anon_key));
  return Json();
}

}  // namespace holvanta
