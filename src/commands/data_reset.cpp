#include "commands/data_reset.hpp"

#include "core/handle.hpp"
#include "commands/parent_auth.hpp"
#include "store/app_state.hpp"
#include "util/json.hpp"

namespace holvanta {

Result<Json> reset_database(AppState& state) {
  Status st = state.db->transaction([](sql::Connection& c) -> Status {
    if (auto r = c.execute("DELETE FROM usage_logs"); !r) return std::unexpected(r.error());
    if (auto r = c.execute("DELETE FROM child_requests"); !r) return std::unexpected(r.error());
    // Only databases of older versions still have the legacy day table.
    auto legacy = c.query_optional<int64_t>("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'daily_state'",
                                            sql::first_int64);
    if (!legacy) return std::unexpected(legacy.error());
    if (*legacy) {
      if (auto r = c.execute("DELETE FROM daily_state"); !r) return std::unexpected(r.error());
    }
    auto r = c.execute(
        "UPDATE settings SET pin_hash = NULL, secret_question = NULL, secret_answer_hash = NULL, "
        "hidden_mode = 0, language = 'tr', onboarding_completed = 0, auto_start = 0, pause_requires_pin = 0, "
        "auto_start_timer = 0, uninstall_protection_enabled = 1, background_mode = 0, daily_limit_minutes = 120, "
        "warning_minutes = 5, time_expired_action = 'screen', child_name = NULL");
    if (!r) return std::unexpected(r.error());
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return Json(nullptr);
}

Result<Json> clear_usage_history(const AppHandle& app, AppState& state) {
  if (auto st = require_parent_auth(state, *app.clock); !st) return std::unexpected(st.error());
  auto profile = require_active_profile(state);
  if (!profile) return std::unexpected(profile.error());
  Status st = state.db->transaction([&](sql::Connection& c) -> Status {
    if (auto r = c.execute("DELETE FROM usage_logs WHERE profile_id = ?1", *profile); !r) {
      return std::unexpected(r.error());
    }
    if (auto r = c.execute("DELETE FROM child_requests WHERE profile_id = ?1", *profile); !r) {
      return std::unexpected(r.error());
    }
    return {};
  });
  if (!st) return std::unexpected(st.error());
  return Json(nullptr);
}

}  // namespace holvanta
