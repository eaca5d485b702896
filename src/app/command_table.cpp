// The command table: one row per command of the web interface, in alphabetical order, one row per
// line.
//
// Adding a command: write its body as a typed function in the command module of its area
// (src/commands/<area>.hpp), named after the command, e.g.
//     Result<Json> add_time(const AppHandle& app, AppState& state, int32_t minutes);
// taking `const AppHandle&`, `AppState&` or `ActivityMonitor&` where it needs them (the dispatcher
// injects those) and its JSON arguments as typed parameters in the order the command lists them
// (core/command_row.hpp has the types). Then include its header here and add its row
//     row<add_time>("add_time", Main, {"minutes"}),
// naming each JSON key once, in the order of the parameters; the table does not compile when the
// count differs. Main rows run inline on the main thread, Task rows on the runtime.
#include "app/command_table.hpp"

#include <algorithm>

#include "app/overlay.hpp"
#include "app/system_commands.hpp"
#include "app/tray.hpp"
#include "commands/activity.hpp"
#include "commands/auth.hpp"
#include "commands/autostart.hpp"
#include "commands/cloud_account.hpp"
#include "commands/data_reset.hpp"
#include "commands/device_config.hpp"
#include "commands/feedback.hpp"
#include "commands/lock.hpp"
#include "commands/messages.hpp"
#include "commands/requests.hpp"
#include "commands/session.hpp"
#include "commands/settings.hpp"
#include "commands/stats.hpp"
#include "commands/supabase.hpp"
#include "commands/timer.hpp"
#include "commands/weekly_schedule.hpp"
#include "core/command_row.hpp"
#include "update/update_commands.hpp"

namespace holvanta {
namespace {

constexpr Runs Main = Runs::Main;
constexpr Runs Task = Runs::Task;

std::vector<CommandSpec> build() {
  return {
      row<add_time>("add_time", Main, {"minutes"}),
      row<allow_quit>("allow_quit", Main, {}),
      row<apply_restrictions>("apply_restrictions", Task, {"rules"}),
      row<cancel_child_request>("cancel_child_request", Task, {"id"}),
      row<check_for_update>("check_for_update", Task, {}),
      row<check_macos_accessibility_permission>("check_macos_accessibility_permission", Main, {}),
      row<cleanup_old_requests>("cleanup_old_requests", Main, {}),
      row<clear_usage_history>("clear_usage_history", Main, {}),
      row<create_child_request>("create_child_request", Task, {"reason", "requestedMinutes"}),
      row<create_cloud_time_request>("create_cloud_time_request", Task, {"minutes", "reason"}),
      row<create_profile>("create_profile", Task, {"name", "avatarUrl"}),
      row<delete_cloud_profile>("delete_cloud_profile", Task, {"profileId"}),
      row<delete_profile>("delete_profile", Task, {"profileId"}),
      row<end_parent_session>("end_parent_session", Main, {}),
      row<execute_time_expired_action>("execute_time_expired_action", Main, {"action"}),
      row<frontend_ready>("frontend_ready", Main, {"isExpired"}),
      row<get_account_info>("get_account_info", Task, {}),
      row<get_active_profile>("get_active_profile", Task, {}),
      row<get_current_foreground_app>("get_current_foreground_app", Task, {}),
      row<get_current_session_start>("get_current_session_start", Main, {}),
      row<get_daily_state>("get_daily_state", Main, {}),
      row<get_device_config>("get_device_config", Main, {}),
      row<get_messages>("get_messages", Main, {}),
      row<get_pending_activity_count>("get_pending_activity_count", Task, {}),
      row<get_pending_requests>("get_pending_requests", Main, {}),
      row<get_profile_settings>("get_profile_settings", Task, {"profileId"}),
      row<get_profiles>("get_profiles", Task, {}),
      row<get_realtime_status>("get_realtime_status", Main, {}),
      row<get_screen_lock>("get_screen_lock", Main, {}),
      row<get_secret_question>("get_secret_question", Main, {}),
      row<get_settings>("get_settings", Main, {}),
      row<get_time_request_state>("get_time_request_state", Main, {}),
      row<get_today_limit_minutes>("get_today_limit_minutes", Main, {}),
      row<get_usage_history>("get_usage_history", Task, {"startDate", "endDate"}),
      row<get_usage_stats>("get_usage_stats", Main, {"startDate", "endDate"}),
      row<get_weekly_schedule>("get_weekly_schedule", Main, {}),
      row<hide_window>("hide_window", Main, {}),
      row<install_update>("install_update", Task, {}),
      row<is_autostart_enabled>("is_autostart_enabled", Main, {}),
      row<is_device_registered>("is_device_registered", Main, {}),
      row<is_idle_paused>("is_idle_paused", Main, {}),
      row<is_os_user_admin>("is_os_user_admin", Main, {}),
      row<is_pin_set>("is_pin_set", Main, {}),
      row<is_session_locked>("is_session_locked", Main, {}),
      row<is_site_tracking_on>("is_site_tracking_on", Main, {}),
      row<kill_app>("kill_app", Task, {"spec"}),
      row<list_installed_apps>("list_installed_apps", Task, {}),
      row<login_profile>("login_profile", Task, {"profileId", "pin"}),
      row<logout_profile>("logout_profile", Task, {}),
      row<mark_messages_read>("mark_messages_read", Main, {}),
      row<mark_planned_exit>("mark_planned_exit", Main, {"planned"}),
      row<mark_time_expired>("mark_time_expired", Main, {}),
      row<pair_device>("pair_device", Task, {"request"}),
      row<pause_timer>("pause_timer", Main, {}),
      row<periodic_sync>("periodic_sync", Task, {}),
      row<poll_messages>("poll_messages", Task, {}),
      row<pull_cloud_settings>("pull_cloud_settings", Task, {}),
      row<push_cloud_parent_pin>("push_cloud_parent_pin", Task, {"pin"}),
      row<quit_app>("quit_app", Main, {}),
      row<record_app_event>("record_app_event", Task, {"supabaseUrl", "supabaseAnonKey", "installId", "event"}),
      row<reduce_time>("reduce_time", Main, {"minutes"}),
      row<request_macos_accessibility_permission>("request_macos_accessibility_permission", Main, {}),
      row<request_sync>("request_sync", Main, {"all"}),
      row<reset_daily_state>("reset_daily_state", Main, {}),
      row<reset_database_and_tray>("reset_database", Main, {}),
      row<reset_pin>("reset_pin", Task, {"newPin"}),
      row<respond_to_request>("respond_to_request", Task, {"id", "approved"}),
      row<resume_timer>("resume_timer", Main, {}),
      row<retry_message>("retry_message", Main, {"clientId"}),
      row<send_feedback>("send_feedback", Task, {"category", "message", "email", "rating", "appVersion"}),
      row<send_message>("send_message", Main, {"body"}),
      row<set_autostart>("set_autostart", Main, {"enable"}),
      row<set_manual_time>("set_manual_time", Main, {"minutes"}),
      row<set_overlay_mode>("set_overlay_mode", Main, {"enable"}),
      row<set_supabase_credentials>("set_supabase_credentials", Main, {"url", "anonKey"}),
      row<setup_pin>("setup_pin", Task, {"pin", "secretQuestion", "secretAnswer"}),
      row<show_overlay_notification>("show_overlay_notification", Task, {"title", "body", "lang"}),
      row<show_window>("show_window", Main, {}),
      row<start_timer>("start_timer", Main, {}),
      row<stop_timer>("stop_timer", Main, {}),
      row<sync_with_cloud>("sync_with_cloud", Task, {}),
      row<system_logout>("system_logout", Main, {}),
      row<system_shutdown>("system_shutdown", Main, {}),
      row<unlock_screen_with_pin>("unlock_screen_with_pin", Task, {"pin"}),
      row<unpair_device>("unpair_device", Task, {}),
      row<update_child_request>("update_child_request", Task, {"id", "requestedMinutes", "reason"}),
      row<update_profile_settings>("update_profile_settings", Task, {"settings"}),
      row<update_remaining_time>("update_remaining_time", Main, {"remainingMinutes", "usedMinutes"}),
      row<update_settings_and_tray>("update_settings", Task, {"settings"}),
      row<update_weekly_schedule>("update_weekly_schedule", Main, {"day", "minutes", "enabled"}),
      row<verify_pin_cmd>("verify_pin_cmd", Main, {"pin"}),
      row<verify_secret_answer>("verify_secret_answer", Main, {"answer"}),
  };
}

}  // namespace

const std::vector<CommandSpec>& command_table() {
  static const std::vector<CommandSpec> table = build();
  return table;
}

const CommandSpec* find_command(std::string_view name) {
  const auto& table = command_table();
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const CommandSpec& row, std::string_view n) { return row.name < n; });
  if (it == table.end() || it->name != name) return nullptr;
  return &*it;
}

}  // namespace holvanta
