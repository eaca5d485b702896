#include "store/settings.hpp"

#include "store/database_lock.hpp"
#include "store/usage_logs.hpp"

namespace holvanta {

namespace {

Result<std::optional<std::string>> optional_column(Database& db, const char* sql) {
  auto hold = db.lock();
  return hold->query_one<std::optional<std::string>>(sql, sql::first_opt_text);
}

}  // namespace

Result<SettingsRow> load_settings(Database& db) {
  auto hold = db.lock();
  return hold->query_one<SettingsRow>(
      "SELECT pin_hash, secret_question, secret_answer_hash, hidden_mode, language, onboarding_completed, "
      "auto_start, COALESCE(pause_requires_pin, 0), COALESCE(auto_start_timer, 0), device_name, "
      "last_active_profile_id, COALESCE(auto_login_mode, 'last_active'), auto_login_profile_id, "
      "COALESCE(auto_update, 0), COALESCE(uninstall_protection_enabled, 1) FROM settings WHERE id = 1",
      [](const sql::Statement& s) -> Result<SettingsRow> {
        SettingsRow r;
        HV_ASSIGN(r.pin_hash, s.opt_text(0));
        HV_ASSIGN(r.secret_question, s.opt_text(1));
        HV_ASSIGN(r.secret_answer_hash, s.opt_text(2));
        HV_ASSIGN(r.hidden_mode, s.flag(3));
        HV_ASSIGN(r.language, s.text(4));
        HV_ASSIGN(r.onboarding_completed, s.flag(5));
        HV_ASSIGN(r.auto_start, s.flag(6));
        HV_ASSIGN(r.pause_requires_pin, s.flag(7));
        HV_ASSIGN(r.auto_start_timer, s.flag(8));
        HV_ASSIGN(r.device_name, s.opt_text(9));
        HV_ASSIGN(r.last_active_profile_id, s.opt_text(10));
        HV_ASSIGN(r.auto_login_mode, s.text(11));
        HV_ASSIGN(r.auto_login_profile_id, s.opt_text(12));
        HV_ASSIGN(r.auto_update, s.flag(13));
        HV_ASSIGN(r.uninstall_protection_enabled, s.flag(14));
        return r;
      });
}

Status save_settings(Database& db, const SettingsRow& r) {
  auto hold = db.lock();
  HV_CHECK(hold->execute(
      "UPDATE settings SET hidden_mode = ?1, language = ?2, onboarding_completed = ?3, auto_start = ?4, "
      "pause_requires_pin = ?5, auto_start_timer = ?6, device_name = ?7, last_active_profile_id = ?8, "
      "auto_login_mode = ?9, auto_login_profile_id = ?10, auto_update = ?11, uninstall_protection_enabled = ?12 "
      "WHERE id = 1",
      r.hidden_mode, r.language, r.onboarding_completed, r.auto_start, r.pause_requires_pin, r.auto_start_timer,
      r.device_name, r.last_active_profile_id, r.auto_login_mode, r.auto_login_profile_id, r.auto_update,
      r.uninstall_protection_enabled));
  return {};
}

Result<SettingsRow> update_settings_row(Database& db, const std::function<void(SettingsRow&)>& change) {
  auto hold = db.lock();
  HV_ASSIGN(SettingsRow row, load_settings(db));
  change(row);
  HV_CHECK(save_settings(db, row));
  return row;
}

Result<bool> has_pin_hash(Database& db) {
  HV_ASSIGN(auto v, load_pin_hash(db));
  return v.has_value();
}

Status save_pin_hash(Database& db, std::string_view pin_hash) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE settings SET pin_hash = ?1 WHERE id = 1", pin_hash));
  return {};
}

Status save_secret_question(Database& db, std::string_view question, std::string_view answer_hash) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE settings SET secret_question = ?1, secret_answer_hash = ?2 WHERE id = 1", question,
                         answer_hash));
  return {};
}

Status save_pin_and_secret(Database& db, std::string_view pin_hash, std::string_view question,
                           std::string_view answer_hash) {
  auto hold = db.lock();
  HV_CHECK(
      hold->execute("UPDATE settings SET pin_hash = ?1, secret_question = ?2, secret_answer_hash = ?3 WHERE id = 1",
                    pin_hash, question, answer_hash));
  return {};
}

Status set_clean_exit(Database& db, int32_t clean) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE settings SET clean_exit = ?1 WHERE id = 1", clean));
  return {};
}

Status update_heartbeat(Database& db, std::string_view time_text) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE settings SET app_heartbeat_at = ?1 WHERE id = 1", time_text));
  return {};
}

Status record_heartbeat(Database& db, std::string_view time_text) {
  return db.transaction([&](sql::Connection&) -> Status {
    HV_CHECK(touch_open_usage_logs(db, time_text));
    HV_CHECK(touch_open_off_timer_logs(db, time_text));
    return update_heartbeat(db, time_text);
  });
}

Result<RunMarks> load_run_marks(Database& db) {
  auto hold = db.lock();
  return hold->query_one<RunMarks>("SELECT app_heartbeat_at, COALESCE(clean_exit, 1) FROM settings WHERE id = 1",
                                   [](const sql::Statement& s) -> Result<RunMarks> {
                                     RunMarks m;
                                     HV_ASSIGN(m.heartbeat, s.opt_text(0));
                                     HV_ASSIGN(m.clean_exit, s.int64(1));
                                     return m;
                                   });
}

Result<std::optional<std::string>> store_run_version(Database& db, std::string_view version) {
  auto hold = db.lock();
  auto stored = hold->query_optional<std::optional<std::string>>("SELECT run_version FROM settings WHERE id = 1",
                                                                 sql::first_opt_text);
  std::optional<std::string> previous;
  if (stored && *stored) previous = **stored;
  HV_CHECK(hold->execute("UPDATE settings SET run_version = ?1 WHERE id = 1", version));
  return previous;
}

Result<std::optional<std::string>> load_pin_hash(Database& db) {
  return optional_column(db, "SELECT pin_hash FROM settings WHERE id = 1");
}

Result<std::optional<std::string>> load_secret_question(Database& db) {
  return optional_column(db, "SELECT secret_question FROM settings WHERE id = 1");
}

Result<std::optional<std::string>> load_secret_answer_hash(Database& db) {
  return optional_column(db, "SELECT secret_answer_hash FROM settings WHERE id = 1");
}

Result<std::optional<std::string>> load_last_installed_apps_push_at(Database& db) {
  return optional_column(db, "SELECT last_installed_apps_push_at FROM settings WHERE id = 1");
}

Status save_last_installed_apps_push_at(Database& db, std::string_view time_text) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE settings SET last_installed_apps_push_at = ?1 WHERE id = 1", time_text));
  return {};
}

Result<std::optional<std::string>> load_last_time_requests_cleanup_date(Database& db) {
  return optional_column(db, "SELECT last_time_requests_cleanup_date FROM settings WHERE id = 1");
}

Status save_last_time_requests_cleanup_date(Database& db, std::string_view date) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE settings SET last_time_requests_cleanup_date = ?1 WHERE id = 1", date));
  return {};
}

}  // namespace holvanta
