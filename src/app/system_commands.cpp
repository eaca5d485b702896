#include "app/system_commands.hpp"

#include "sync/backend_url.hpp"
#include "core/handle.hpp"
#include "app/dock.hpp"
#include "app/os_user_admin.hpp"
#include "monitor/sites.hpp"
#include "app/shutdown.hpp"
#include "commands/parent_auth.hpp"
#include "family/notifications.hpp"
#include "platform/platform.hpp"
#include "shell/shell.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

Result<Json> null_or(const Status& st) {
  if (!st) return std::unexpected(st.error());
  return Json();
}

Result<Json> not_found() { return fail(kMainWindowNotFound); }

}  // namespace

Result<Json> quit_app(const AppHandle& app, AppState& state) {
  if (auto st = require_parent_auth(state, *app.clock); !st) return std::unexpected(st.error());
  state.quit_allowed->set(true);
  on_app_exit(app);
  app.shell->request_exit(0);
  return Json();
}

Result<Json> allow_quit(const AppHandle& app, AppState& state) {
  if (auto st = require_parent_auth(state, *app.clock); !st) return std::unexpected(st.error());
  state.quit_allowed->set(true);
  return Json();
}

Result<Json> mark_planned_exit(AppState& state, bool planned) {
  return null_or(set_clean_exit(*state.db, planned ? 1 : 0));
}

Result<Json> hide_window(const AppHandle& app) {
  Shell& shell = *app.shell;
  if (!shell.has_window(kMainWindow)) return not_found();
  return null_or(shell.hide_window(kMainWindow));
}

Result<Json> show_window(const AppHandle& app) {
  show_main_window(app);
  Shell& shell = *app.shell;
  if (!shell.has_window(kMainWindow)) return not_found();
  if (auto st = shell.unminimize_window(kMainWindow); !st) return std::unexpected(st.error());
  if (auto st = shell.show_window(kMainWindow); !st) return std::unexpected(st.error());
  return null_or(shell.focus_window(kMainWindow));
}

Result<Json> system_shutdown(const AppHandle& app) {
  if (app.platform) app.platform->request_shutdown();
  return Json();
}

Result<Json> system_logout(const AppHandle& app) {
  if (app.platform) app.platform->request_logout();
  return Json();
}

Result<Json> is_site_tracking_on(const AppHandle& app) {
  return app.state && is_site_tracking_enabled(*app.state);
}

Result<Json> frontend_ready(const AppHandle& app, AppState& state, bool is_expired) {
  Shell& shell = *app.shell;
  state.frontend_is_ready->set(true);
  auto settings = load_settings(*state.db);
  if (!settings) return std::unexpected(settings.error());
  auto pin = has_pin_hash(*state.db);
  bool hidden_start = settings->hidden_mode && settings->onboarding_completed && pin && *pin;
  if (shell.has_window(kMainWindow)) {
    if (hidden_start && !is_expired) {
      if (auto st = shell.hide_window(kMainWindow); !st) return std::unexpected(st.error());
    } else {
      if (auto st = shell.show_window(kMainWindow); !st) return std::unexpected(st.error());
      if (auto st = shell.focus_window(kMainWindow); !st) return std::unexpected(st.error());
    }
  }
  notify_parent(app, "child_app_started", Json::object());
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
  return Json{{"trusted", app.platform->accessibility_trusted()}};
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
  if (auto st = require_parent_auth(state, *app.clock); !st) return std::unexpected(st.error());
  if (auto st = check_backend_url(url); !st) return std::unexpected(st.error());
  return null_or(save_supabase_credentials(*state.db, *app.clock, url, anon_key));
}

}  // namespace holvanta
