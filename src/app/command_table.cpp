#include "app/command_table.hpp"

#include <algorithm>

#include "app/overlay.hpp"
#include "app/system_commands.hpp"
#include "commands/command_bodies.hpp"
#include "commands/settings.hpp"
#include "commands/supabase.hpp"

namespace holvanta {
namespace {

constexpr unsigned H = kInjectHandle;
constexpr unsigned S = kInjectState;
constexpr unsigned M = kInjectMonitor;
constexpr unsigned N = kInjectNone;
constexpr Runs Main = Runs::Main;
constexpr Runs Task = Runs::Task;

ArgSpec text(std::string_view k) { return {k, ArgType::Text}; }
ArgSpec opt_text(std::string_view k) { return {k, ArgType::OptText}; }
ArgSpec boolean(std::string_view k) { return {k, ArgType::Bool}; }
ArgSpec opt_bool(std::string_view k) { return {k, ArgType::OptBool}; }
ArgSpec i32(std::string_view k) { return {k, ArgType::I32}; }
ArgSpec i64(std::string_view k) { return {k, ArgType::I64}; }
ArgSpec opt_i16(std::string_view k) { return {k, ArgType::OptI16}; }
ArgSpec real(std::string_view k) { return {k, ArgType::Real}; }
ArgSpec record(std::string_view k, std::string_view type) { return {k, ArgType::Record, type}; }
ArgSpec records(std::string_view k, std::string_view type) { return {k, ArgType::RecordList, type}; }

std::vector<CommandSpec> build() {
  return {
      {"add_time", Main, H | S, {i32("minutes")}, cmd::add_time},
      {"allow_quit", Main, S, {}, allow_quit},
      {"apply_restrictions", Task, M, {records("rules", "Restriction")}, nullptr},
      {"cancel_child_request", Task, H | S, {i64("id")}, nullptr},
      {"check_for_update", Task, H, {}, nullptr},
      {"check_macos_accessibility_permission", Main, N, {}, check_macos_accessibility_permission},
      {"cleanup_old_requests", Main, S, {}, nullptr},
      {"clear_usage_history", Main, S, {}, cmd::clear_usage_history},
      {"create_child_request", Task, H | S, {opt_text("reason"), i32("requestedMinutes")}, nullptr},
      {"create_cloud_time_request", Task, S, {i32("minutes"), opt_text("reason")}, nullptr},
      {"create_profile", Task, S, {text("name"), opt_text("avatarUrl")}, cmd::create_profile},
      {"delete_cloud_profile", Task, S, {text("profileId")}, nullptr},
      {"delete_profile", Task, S, {text("profileId")}, cmd::delete_profile},
      {"end_parent_session", Main, S, {}, cmd::end_parent_session},
      {"execute_time_expired_action", Main, H | S, {text("action")}, cmd::execute_time_expired_action},
      {"frontend_ready", Main, H | S, {boolean("isExpired")}, frontend_ready},
      {"get_account_info", Task, S, {}, nullptr},
      {"get_active_profile", Task, S, {}, cmd::get_active_profile},
      {"get_current_foreground_app", Task, M, {}, nullptr},
      {"get_current_session_start", Main, S, {}, cmd::get_current_session_start},
      {"get_daily_state", Main, S, {}, cmd::get_daily_state},
      {"get_device_config", Main, S, {}, nullptr},
      {"get_messages", Main, S, {}, nullptr},
      {"get_pending_activity_count", Task, M, {}, nullptr},
      {"get_pending_requests", Main, S, {}, nullptr},
      {"get_profile_settings", Task, S, {text("profileId")}, cmd::get_profile_settings},
      {"get_profiles", Task, S, {}, cmd::get_profiles},
      {"get_realtime_status", Main, N, {}, get_realtime_status},
      {"get_screen_lock", Main, S, {}, cmd::get_screen_lock},
      {"get_secret_question", Main, S, {}, cmd::get_secret_question},
      {"get_settings", Main, S, {}, cmd::get_settings},
      {"get_time_request_state", Main, S, {}, nullptr},
      {"get_today_limit_minutes", Main, S, {}, cmd::get_today_limit_minutes},
      {"get_usage_history", Task, S, {text("startDate"), text("endDate")}, cmd::get_usage_history},
      {"get_usage_stats", Main, S, {text("startDate"), text("endDate")}, cmd::get_usage_stats},
      {"get_weekly_schedule", Main, S, {}, cmd::get_weekly_schedule},
      {"hide_window", Main, H, {}, hide_window},
      {"install_update", Task, H, {}, nullptr},
      {"is_autostart_enabled", Main, H, {}, cmd::is_autostart_enabled},
      {"is_device_registered", Main, S, {}, nullptr},
      {"is_idle_paused", Main, N, {}, nullptr},
      {"is_os_user_admin", Main, N, {}, is_os_user_admin},
      {"is_pin_set", Main, S, {}, cmd::is_pin_set},
      {"is_session_locked", Main, N, {}, cmd::is_session_locked},
      {"is_site_tracking_on", Main, H, {}, is_site_tracking_on},
      {"kill_app", Task, N, {record("spec", "KillSpec")}, nullptr},
      {"list_installed_apps", Task, N, {}, nullptr},
      {"login_profile", Task, S | M, {text("profileId"), opt_text("pin")}, cmd::login_profile},
      {"logout_profile", Task, H | S | M, {}, cmd::logout_profile},
      {"mark_messages_read", Main, S, {}, nullptr},
      {"mark_planned_exit", Main, S, {boolean("planned")}, mark_planned_exit},
      {"mark_time_expired", Main, H | S, {}, cmd::mark_time_expired},
      {"pair_device", Task, S, {record("request", "PairingRequest")}, pair_device},
      {"pause_timer", Main, H | S, {}, cmd::pause_timer},
      {"periodic_sync", Task, H | S, {}, periodic_sync},
      {"poll_messages", Task, S, {}, nullptr},
      {"pull_cloud_settings", Task, S, {}, nullptr},
      {"push_cloud_parent_pin", Task, S, {text("pin")}, nullptr},
      {"quit_app", Main, H | S, {}, quit_app},
      {"record_app_event", Task, H,
       {text("supabaseUrl"), text("supabaseAnonKey"), text("installId"), text("event")}, nullptr},
      {"reduce_time", Main, H | S, {i32("minutes")}, cmd::reduce_time},
      {"request_macos_accessibility_permission", Main, N, {}, request_macos_accessibility_permission},
      {"request_sync", Main, N, {opt_bool("all")}, request_sync},
      {"reset_daily_state", Main, H | S, {}, cmd::reset_daily_state},
      {"reset_database", Main, S, {}, cmd::reset_database},
      {"reset_pin", Task, S, {text("newPin")}, cmd::reset_pin},
      {"respond_to_request", Task, H | S, {i64("id"), boolean("approved")}, nullptr},
      {"resume_timer", Main, H | S, {}, cmd::resume_timer},
      {"retry_message", Main, S, {text("clientId")}, nullptr},
      {"send_feedback", Task, S,
       {text("category"), text("message"), text("email"), opt_i16("rating"), opt_text("appVersion")}, nullptr},
      {"send_message", Main, S, {text("body")}, nullptr},
      {"set_autostart", Main, H, {boolean("enable")}, cmd::set_autostart},
      {"set_manual_time", Main, H | S, {i32("minutes")}, cmd::set_manual_time},
      {"set_overlay_mode", Main, H | S, {boolean("enable")}, set_overlay_mode},
      {"set_supabase_credentials", Main, S, {text("url"), text("anonKey")}, set_supabase_credentials},
      {"setup_pin", Task, S, {text("pin"), text("secretQuestion"), text("secretAnswer")}, cmd::setup_pin},
      {"show_overlay_notification", Task, H, {text("title"), text("body"), opt_text("lang")},
       show_overlay_notification},
      {"show_window", Main, H, {}, show_window},
      {"start_timer", Main, H | S, {}, cmd::start_timer},
      {"stop_timer", Main, H | S, {}, cmd::stop_timer},
      {"sync_with_cloud", Task, H, {}, sync_with_cloud},
      {"system_logout", Main, N, {}, system_logout},
      {"system_shutdown", Main, N, {}, system_shutdown},
      {"unlock_screen_with_pin", Task, H | S, {text("pin")}, cmd::unlock_screen_with_pin},
      {"unpair_device", Task, S | M, {}, unpair_device},
      {"update_child_request", Task, H | S, {i64("id"), i32("requestedMinutes"), opt_text("reason")}, nullptr},
      {"update_profile_settings", Task, S, {{"settings", ArgType::Record, "ProfileSettings", check_profile_settings}}, cmd::update_profile_settings},
      {"update_remaining_time", Main, S, {real("remainingMinutes"), real("usedMinutes")}, cmd::update_remaining_time},
      {"update_settings", Task, H | S, {{"settings", ArgType::Record, "SettingsUpdate", check_settings_update}}, cmd::update_settings},
      {"update_weekly_schedule", Main, S, {i32("day"), i32("minutes"), boolean("enabled")}, cmd::update_weekly_schedule},
      {"verify_pin_cmd", Main, S, {text("pin")}, cmd::verify_pin_cmd},
      {"verify_secret_answer", Main, S, {text("answer")}, cmd::verify_secret_answer},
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
