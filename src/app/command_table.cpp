// The command table: one row per command of the web interface, in alphabetical order, one row per
// line.
//
// Adding a command: write its body as a typed function in the command module of its area
// (src/commands/<area>.hpp), named after the command, e.g.
//     Result<Json> add_time(const AppHandle& app, AppState& state, int32_t minutes);
// taking `const AppHandle&`, `AppState&` or `ActivityMonitor&` where it needs them (the dispatcher
// injects those) and its JSON arguments as typed parameters in the order the command lists them
// (core/command_row.hpp has the types). Then include its header here and add its row
//     row<add_time, WireNull>("add_time", Main, {"minutes"}),
// naming the type of its reply (util/wire.hpp) and each JSON key once, in the order of the
// parameters; the table does not compile when the count differs. Main rows run inline on the main
// thread, Task rows on the runtime. `make command-map` then writes the page's types again.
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
#include "family/pairing.hpp"
#include "monitor/foreground.hpp"
#include "monitor/installed_apps.hpp"
#include "monitor/kill.hpp"
#include "store/child_requests.hpp"
#include "store/daily_state.hpp"
#include "store/device_config.hpp"
#include "store/messages.hpp"
#include "store/profiles.hpp"
#include "store/screen_lock.hpp"
#include "store/usage_logs.hpp"
#include "sync/sync_drivers.hpp"
#include "sync/sync_events.hpp"
#include "update/update_commands.hpp"

namespace holvanta {
namespace {

constexpr Runs Main = Runs::Main;
constexpr Runs Task = Runs::Task;

std::vector<CommandSpec> build() {
  return {
      row<add_time, WireNull>("add_time", Main, {"minutes"}),
      row<allow_quit, WireNull>("allow_quit", Main, {}),
      row<apply_restrictions, WireNull>("apply_restrictions", Task, {"rules"}),
      row<cancel_child_request, WireNull>("cancel_child_request", Task, {"id"}),
      row<check_for_update, std::optional<UpdateOffer>>("check_for_update", Task, {}),
      row<check_macos_accessibility_permission, AccessibilityStatus>("check_macos_accessibility_permission", Main, {}),
      row<cleanup_old_requests, int64_t>("cleanup_old_requests", Main, {}),
      row<clear_usage_history, WireNull>("clear_usage_history", Main, {}),
      row<create_child_request, int64_t>("create_child_request", Task, {"reason", "requestedMinutes"}),
      row<create_cloud_time_request, bool>("create_cloud_time_request", Task, {"minutes", "reason"}),
      row<create_profile, std::string>("create_profile", Task, {"name", "avatarUrl"}),
      row<delete_cloud_profile, bool>("delete_cloud_profile", Task, {"profileId"}),
      row<delete_profile, WireNull>("delete_profile", Task, {"profileId"}),
      row<end_parent_session, WireNull>("end_parent_session", Main, {}),
      row<execute_time_expired_action, WireNull>("execute_time_expired_action", Main, {"action"}),
      row<frontend_ready, WireNull>("frontend_ready", Main, {"isExpired"}),
      row<get_account_info, Json>("get_account_info", Task, {}),
      row<get_active_profile, std::optional<LocalProfile>>("get_active_profile", Task, {}),
      row<get_current_foreground_app, std::optional<ForegroundAppView>>("get_current_foreground_app", Task, {}),
      row<get_current_session_start, std::optional<std::string>>("get_current_session_start", Main, {}),
      row<get_daily_state, DailyState>("get_daily_state", Main, {}),
      row<get_device_config, DeviceConfig>("get_device_config", Main, {}),
      row<get_messages, MessageList>("get_messages", Main, {}),
      row<get_pending_activity_count, int64_t>("get_pending_activity_count", Task, {}),
      row<get_pending_requests, std::vector<ChildRequest>>("get_pending_requests", Main, {}),
      row<get_profile_settings, ProfileSettings>("get_profile_settings", Task, {"profileId"}),
      row<get_profiles, std::vector<LocalProfile>>("get_profiles", Task, {}),
      row<get_realtime_status, RealtimeStatus>("get_realtime_status", Main, {}),
      row<get_screen_lock, ScreenLock>("get_screen_lock", Main, {}),
      row<get_secret_question, std::optional<std::string>>("get_secret_question", Main, {}),
      row<get_settings, SettingsReply>("get_settings", Main, {}),
      row<get_time_request_state, TimeRequestState>("get_time_request_state", Main, {}),
      row<get_today_limit_minutes, int32_t>("get_today_limit_minutes", Main, {}),
      row<get_usage_history, std::vector<UsageDay>>("get_usage_history", Task, {"startDate", "endDate"}),
      row<get_usage_stats, std::vector<UsageLog>>("get_usage_stats", Main, {"startDate", "endDate"}),
      row<get_weekly_schedule, std::vector<WeeklyScheduleEntry>>("get_weekly_schedule", Main, {}),
      row<hide_window, WireNull>("hide_window", Main, {}),
      row<install_update, bool>("install_update", Task, {}),
      row<is_autostart_enabled, bool>("is_autostart_enabled", Main, {}),
      row<is_device_registered, bool>("is_device_registered", Main, {}),
      row<is_idle_paused, bool>("is_idle_paused", Main, {}),
      row<is_os_user_admin, std::optional<bool>>("is_os_user_admin", Main, {}),
      row<is_pin_set, bool>("is_pin_set", Main, {}),
      row<is_session_locked, bool>("is_session_locked", Main, {}),
      row<is_site_tracking_on, bool>("is_site_tracking_on", Main, {}),
      row<kill_app, KillResult>("kill_app", Task, {"spec"}),
      row<list_installed_apps, std::vector<InstalledApp>>("list_installed_apps", Task, {}),
      row<login_profile, bool>("login_profile", Task, {"profileId", "pin"}),
      row<logout_profile, WireNull>("logout_profile", Task, {}),
      row<mark_messages_read, WireNull>("mark_messages_read", Main, {}),
      row<mark_planned_exit, WireNull>("mark_planned_exit", Main, {"planned"}),
      row<mark_time_expired, WireNull>("mark_time_expired", Main, {}),
      row<pair_device, PairingResult>("pair_device", Task, {"request"}),
      row<pause_timer, WireNull>("pause_timer", Main, {}),
      row<periodic_sync, SyncResult>("periodic_sync", Task, {}),
      row<poll_messages, PollResult>("poll_messages", Task, {}),
      row<pull_cloud_settings, bool>("pull_cloud_settings", Task, {}),
      row<push_cloud_parent_pin, bool>("push_cloud_parent_pin", Task, {"pin"}),
      row<quit_app, WireNull>("quit_app", Main, {}),
      row<record_app_event, WireNull>("record_app_event", Task,
                                      {"supabaseUrl", "supabaseAnonKey", "installId", "event"}),
      row<reduce_time, WireNull>("reduce_time", Main, {"minutes"}),
      row<request_macos_accessibility_permission, WireNull>("request_macos_accessibility_permission", Main, {}),
      row<request_sync, WireNull>("request_sync", Main, {"all"}),
      row<reset_daily_state, WireNull>("reset_daily_state", Main, {}),
      row<reset_database_and_tray, WireNull>("reset_database", Main, {}),
      row<reset_pin, WireNull>("reset_pin", Task, {"newPin"}),
      row<respond_to_request, WireNull>("respond_to_request", Task, {"id", "approved"}),
      row<resume_timer, WireNull>("resume_timer", Main, {}),
      row<retry_message, bool>("retry_message", Main, {"clientId"}),
      row<send_feedback, WireNull>("send_feedback", Task, {"category", "message", "email", "rating", "appVersion"}),
      row<send_message, LocalMessage>("send_message", Main, {"body"}),
      row<set_autostart, WireNull>("set_autostart", Main, {"enable"}),
      row<set_manual_time, WireNull>("set_manual_time", Main, {"minutes"}),
      row<set_overlay_mode, WireNull>("set_overlay_mode", Main, {"enable"}),
      row<set_supabase_credentials, WireNull>("set_supabase_credentials", Main, {"url", "anonKey"}),
      row<setup_pin, WireNull>("setup_pin", Task, {"pin", "secretQuestion", "secretAnswer"}),
      row<show_overlay_notification, WireNull>("show_overlay_notification", Task, {"title", "body", "lang"}),
      row<show_window, WireNull>("show_window", Main, {}),
      row<start_timer, WireNull>("start_timer", Main, {}),
      row<stop_timer, WireNull>("stop_timer", Main, {}),
      row<sync_with_cloud, SyncResult>("sync_with_cloud", Task, {}),
      row<system_logout, WireNull>("system_logout", Main, {}),
      row<system_shutdown, WireNull>("system_shutdown", Main, {}),
      row<unlock_screen_with_pin, bool>("unlock_screen_with_pin", Task, {"pin"}),
      row<unpair_device, WireNull>("unpair_device", Task, {}),
      row<update_child_request, WireNull>("update_child_request", Task, {"id", "requestedMinutes", "reason"}),
      row<update_profile_settings, WireNull>("update_profile_settings", Task, {"settings"}),
      row<update_remaining_time, bool>("update_remaining_time", Main, {"remainingMinutes", "usedMinutes"}),
      row<update_settings_and_tray, WireNull>("update_settings", Task, {"settings"}),
      row<update_weekly_schedule, WireNull>("update_weekly_schedule", Main, {"day", "minutes", "enabled"}),
      row<verify_pin_cmd, bool>("verify_pin_cmd", Main, {"pin"}),
      row<verify_secret_answer, bool>("verify_secret_answer", Main, {"answer"}),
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
