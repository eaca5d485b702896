#include "store/data_reset.hpp"

#include "store/database_lock.hpp"
#include "store/schema.hpp"

namespace holvanta {

Status reset_to_first_run(Database& db) {
  return db.transaction([](sql::Connection& c) -> Status {
    HV_CHECK(c.execute("DELETE FROM usage_logs"));
    HV_CHECK(c.execute("DELETE FROM child_requests"));
    HV_ASSIGN(bool legacy, schema::legacy_daily_state_exists(c));
    if (legacy) {
      HV_CHECK(c.execute("DELETE FROM daily_state"));
    }
    HV_CHECK(c.execute(
        "UPDATE settings SET pin_hash = NULL, secret_question = NULL, secret_answer_hash = NULL, "
        "hidden_mode = 0, language = 'tr', onboarding_completed = 0, auto_start = 0, pause_requires_pin = 0, "
        "auto_start_timer = 0, uninstall_protection_enabled = 1, background_mode = 0, daily_limit_minutes = 120, "
        "warning_minutes = 5, time_expired_action = 'screen', child_name = NULL"));
    return {};
  });
}

Status delete_usage_history(Database& db, std::string_view profile_id) {
  return db.transaction([&](sql::Connection& c) -> Status {
    HV_CHECK(c.execute("DELETE FROM usage_logs WHERE profile_id = ?1", profile_id));
    HV_CHECK(c.execute("DELETE FROM child_requests WHERE profile_id = ?1", profile_id));
    return {};
  });
}

}  // namespace holvanta
