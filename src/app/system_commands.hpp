// Command bodies of the application shell: the window and system commands, and the small bodies the
// dispatcher keeps for itself. Each is a row's body in src/app/command_table.cpp and reads its
// injected values and arguments through `CommandCall`.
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

#include "app/command_table.hpp"

namespace holvanta {

inline constexpr const char* kMainWindowNotFound = "Main window not found";

Result<Json> quit_app(const CommandCall& call);
Result<Json> allow_quit(const CommandCall& call);
Result<Json> mark_planned_exit(const CommandCall& call);
Result<Json> hide_window(const CommandCall& call);
Result<Json> show_window(const CommandCall& call);
Result<Json> system_shutdown(const CommandCall& call);
Result<Json> system_logout(const CommandCall& call);
Result<Json> is_site_tracking_on(const CommandCall& call);
Result<Json> frontend_ready(const CommandCall& call);
Result<Json> set_overlay_mode(const CommandCall& call);
Result<Json> is_os_user_admin(const CommandCall& call);
Result<Json> check_macos_accessibility_permission(const CommandCall& call);
Result<Json> request_macos_accessibility_permission(const CommandCall& call);
Result<Json> set_supabase_credentials(const CommandCall& call);

}  // namespace holvanta
