#include "commands/command_bodies.hpp"

#include "core/command_call.hpp"
#include "commands/auth.hpp"
#include "commands/lock.hpp"
#include "commands/schedule.hpp"
#include "commands/session.hpp"
#include "commands/settings.hpp"
#include "commands/stats.hpp"
#include "commands/timer.hpp"

namespace holvanta::cmd {

Result<Json> get_daily_state(const CommandCall& c) { return holvanta::get_daily_state(c.app()); }
Result<Json> start_timer(const CommandCall& c) { return holvanta::start_timer(c.app()); }
Result<Json> stop_timer(const CommandCall& c) { return holvanta::stop_timer(c.app()); }
Result<Json> pause_timer(const CommandCall& c) { return holvanta::pause_timer(c.app()); }
Result<Json> resume_timer(const CommandCall& c) { return holvanta::resume_timer(c.app()); }
Result<Json> add_time(const CommandCall& c) { return holvanta::add_time(c.app(), c.i32("minutes")); }
Result<Json> reduce_time(const CommandCall& c) { return holvanta::reduce_time(c.app(), c.i32("minutes")); }
Result<Json> set_manual_time(const CommandCall& c) { return holvanta::set_manual_time(c.app(), c.i32("minutes")); }
Result<Json> reset_daily_state(const CommandCall& c) { return holvanta::reset_daily_state(c.app()); }
Result<Json> update_remaining_time(const CommandCall& c) { return holvanta::update_remaining_time(c.app(), c.real("remainingMinutes"), c.real("usedMinutes")); }
Result<Json> get_today_limit_minutes(const CommandCall& c) { return holvanta::get_today_limit_minutes(c.app()); }
Result<Json> get_current_session_start(const CommandCall& c) { return holvanta::get_current_session_start(c.app()); }
Result<Json> mark_time_expired(const CommandCall& c) { return holvanta::mark_time_expired(c.app()); }
Result<Json> execute_time_expired_action(const CommandCall& c) { return holvanta::execute_time_expired_action(c.app(), c.text("action")); }
Result<Json> get_usage_stats(const CommandCall& c) { return holvanta::get_usage_stats(c.app(), c.text("startDate"), c.text("endDate")); }
Result<Json> get_usage_history(const CommandCall& c) { return holvanta::get_usage_history(c.app(), c.text("startDate"), c.text("endDate")); }
Result<Json> get_screen_lock(const CommandCall& c) { return holvanta::get_screen_lock(c.app()); }
Result<Json> is_session_locked(const CommandCall& /*c*/) { return holvanta::is_session_locked(); }
Result<Json> unlock_screen_with_pin(const CommandCall& c) { return holvanta::unlock_screen_with_pin(c.app(), c.text("pin")); }
Result<Json> is_pin_set(const CommandCall& c) { return holvanta::is_pin_set(c.app()); }
Result<Json> verify_pin_cmd(const CommandCall& c) { return holvanta::verify_pin_cmd(c.app(), c.text("pin")); }
Result<Json> get_secret_question(const CommandCall& c) { return holvanta::get_secret_question(c.app()); }
Result<Json> verify_secret_answer(const CommandCall& c) { return holvanta::verify_secret_answer(c.app(), c.text("answer")); }
Result<Json> end_parent_session(const CommandCall& c) { return holvanta::end_parent_session(c.app()); }
Result<Json> reset_pin(const CommandCall& c) { return holvanta::reset_pin(c.app(), c.text("newPin")); }
Result<Json> setup_pin(const CommandCall& c) { return holvanta::setup_pin(c.app(), c.text("pin"), c.text("secretQuestion"), c.text("secretAnswer")); }
Result<Json> get_profiles(const CommandCall& c) { return holvanta::get_profiles(c.app()); }
Result<Json> get_active_profile(const CommandCall& c) { return holvanta::get_active_profile(c.app()); }
Result<Json> create_profile(const CommandCall& c) { return holvanta::create_profile(c.app(), c.text("name"), c.opt_text("avatarUrl")); }
Result<Json> delete_profile(const CommandCall& c) { return holvanta::delete_profile(c.app(), c.text("profileId")); }
Result<Json> login_profile(const CommandCall& c) { return holvanta::login_profile(c.app(), c.text("profileId")); }
Result<Json> logout_profile(const CommandCall& c) { return holvanta::logout_profile(c.app()); }
Result<Json> get_profile_settings(const CommandCall& c) { return holvanta::get_profile_settings(c.app(), c.text("profileId")); }
Result<Json> update_profile_settings(const CommandCall& c) { return holvanta::update_profile_settings(c.app(), c.record("settings")); }
Result<Json> get_settings(const CommandCall& c) { return holvanta::get_settings(c.app()); }
Result<Json> update_settings(const CommandCall& c) {
  auto update = settings_update_from_json(c.record("settings"));
  if (!update) return std::unexpected(update.error());
  return holvanta::update_settings(c.app(), *update);
}
Result<Json> get_weekly_schedule(const CommandCall& c) { return holvanta::get_weekly_schedule(c.app()); }
Result<Json> update_weekly_schedule(const CommandCall& c) { return holvanta::update_weekly_schedule(c.app(), c.i32("day"), c.i32("minutes"), c.boolean("enabled")); }
Result<Json> reset_database(const CommandCall& c) { return holvanta::reset_database(c.app()); }
Result<Json> clear_usage_history(const CommandCall& c) { return holvanta::clear_usage_history(c.app()); }
Result<Json> set_autostart(const CommandCall& c) { return holvanta::set_autostart(c.app(), c.boolean("enable")); }
Result<Json> is_autostart_enabled(const CommandCall& c) { return holvanta::is_autostart_enabled(c.app()); }

}  // namespace holvanta::cmd
