// Command bodies of the application shell: the window and system commands, and the small bodies the
// dispatcher keeps for itself. Each is a row's body in src/app/command_table.cpp.
//
// Replies and errors:
//   quit_app, allow_quit          null | "parent_auth_required" | the store's error text
//   mark_planned_exit             null | the store's error text
//   hide_window, show_window      null | "Main window not found" | the shell's error text
//   system_shutdown, system_logout null
//   is_site_tracking_on           boolean
//   frontend_ready                null | the store's error text | the shell's error text
//   set_overlay_mode              null | "Main window not found"
//   is_os_user_admin              true | false | null
//   check_macos_accessibility_permission   {"trusted": boolean}
//   request_macos_accessibility_permission null | "Failed to open System Settings: {}"
//   set_supabase_credentials      null | "parent_auth_required" | "Invalid backend URL: {}" |
//                                 the store's error text
// All run on the main thread.
#pragma once

#include <string_view>

#include "core/command_spec.hpp"

namespace holvanta {

// The reply of `check_macos_accessibility_permission`.
struct AccessibilityStatus {
  bool trusted = false;
};

template <>
struct WireRecord<AccessibilityStatus> {
  static constexpr std::string_view name = "AccessibilityStatus";
  static constexpr auto fields = std::tuple{wire_field("trusted", &AccessibilityStatus::trusted)};
};

struct AppHandle;
class AppState;

inline constexpr const char* kMainWindowNotFound = "Main window not found";

Result<Json> quit_app(const AppHandle& app, AppState& state);
Result<Json> allow_quit(const AppHandle& app, AppState& state);
Result<Json> mark_planned_exit(AppState& state, bool planned);
Result<Json> hide_window(const AppHandle& app);
Result<Json> show_window(const AppHandle& app);
Result<Json> system_shutdown(const AppHandle& app);
Result<Json> system_logout(const AppHandle& app);
Result<Json> is_site_tracking_on(const AppHandle& app);
Result<Json> frontend_ready(const AppHandle& app, AppState& state, bool is_expired);
Result<Json> set_overlay_mode(const AppHandle& app, AppState& state, bool enable);
Result<Json> is_os_user_admin(const AppHandle& app);
Result<Json> check_macos_accessibility_permission(const AppHandle& app);
Result<Json> request_macos_accessibility_permission(const AppHandle& app);
Result<Json> set_supabase_credentials(const AppHandle& app, AppState& state, std::string_view url,
                                      std::string_view anon_key);

}  // namespace holvanta
