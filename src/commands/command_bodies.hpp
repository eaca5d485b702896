// The command bodies of this area as the dispatcher calls them: one `Result<Json>(const CommandCall&)`
// per command, in `holvanta::cmd`, each reading its injected values and decoded arguments from the
// call and handing them to the typed body of its module (timer, stats, lock, auth, session,
// settings, schedule). A row of src/app/command_table.cpp points at one of these.
//
// The record arguments need the dispatcher's deeper check: "settings" of `update_settings` with
// `check_settings_update`, "settings" of `update_profile_settings` with `check_profile_settings`
// (commands/settings.hpp).
#pragma once

#include "core/command_spec.hpp"

namespace holvanta::cmd {

Result<Json> get_daily_state(const CommandCall& c);
Result<Json> start_timer(const CommandCall& c);
Result<Json> stop_timer(const CommandCall& c);
Result<Json> pause_timer(const CommandCall& c);
Result<Json> resume_timer(const CommandCall& c);
Result<Json> add_time(const CommandCall& c);
Result<Json> reduce_time(const CommandCall& c);
Result<Json> set_manual_time(const CommandCall& c);
Result<Json> reset_daily_state(const CommandCall& c);
Result<Json> update_remaining_time(const CommandCall& c);
Result<Json> get_today_limit_minutes(const CommandCall& c);
Result<Json> get_current_session_start(const CommandCall& c);
Result<Json> mark_time_expired(const CommandCall& c);
Result<Json> execute_time_expired_action(const CommandCall& c);
Result<Json> get_usage_stats(const CommandCall& c);
Result<Json> get_usage_history(const CommandCall& c);
Result<Json> get_screen_lock(const CommandCall& c);
Result<Json> is_session_locked(const CommandCall& c);
Result<Json> unlock_screen_with_pin(const CommandCall& c);
Result<Json> is_pin_set(const CommandCall& c);
Result<Json> verify_pin_cmd(const CommandCall& c);
Result<Json> get_secret_question(const CommandCall& c);
Result<Json> verify_secret_answer(const CommandCall& c);
Result<Json> end_parent_session(const CommandCall& c);
Result<Json> reset_pin(const CommandCall& c);
Result<Json> setup_pin(const CommandCall& c);
Result<Json> get_profiles(const CommandCall& c);
Result<Json> get_active_profile(const CommandCall& c);
Result<Json> create_profile(const CommandCall& c);
Result<Json> delete_profile(const CommandCall& c);
Result<Json> login_profile(const CommandCall& c);
Result<Json> logout_profile(const CommandCall& c);
Result<Json> get_profile_settings(const CommandCall& c);
Result<Json> update_profile_settings(const CommandCall& c);
Result<Json> get_settings(const CommandCall& c);
Result<Json> update_settings(const CommandCall& c);
Result<Json> get_weekly_schedule(const CommandCall& c);
Result<Json> update_weekly_schedule(const CommandCall& c);
Result<Json> reset_database(const CommandCall& c);
Result<Json> clear_usage_history(const CommandCall& c);
Result<Json> set_autostart(const CommandCall& c);
Result<Json> is_autostart_enabled(const CommandCall& c);

}  // namespace holvanta::cmd
