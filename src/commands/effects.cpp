#include "commands/effects.hpp"

#include "commands/contexts.hpp"
#include "core/handle.hpp"
#include "core/sync_signal.hpp"
#include "family/instant_push.hpp"
#include "family/notifications.hpp"
#include "store/profiles.hpp"
#include "util/json.hpp"

namespace holvanta {

void push_state_and_nudge(const AppHandle& app) {
  spawn_instant_daily_state_push(family_context(app));
  nudge_sync(app.process->sync_signal);
}

void raise_budget_job(SyncSignal& signal) { signal.raise(JOB_BUDGET); }

void send_parent_notification(const AppHandle& app, std::string_view kind, const Json& params) {
  notify_parent(family_context(app), kind, params);
}

Json child_name_params(Database& db, std::string_view profile_id) {
  auto profiles = list_profiles(db);
  if (profiles) {
    for (const auto& p : *profiles) {
      if (p.id == profile_id) return Json{{"child_name", p.name}};
    }
  }
  return Json::object();
}

}  // namespace holvanta
