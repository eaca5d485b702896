#include "sync/daily_state_push.hpp"

#include <cmath>

#include "config/app_config.hpp"
#include "store/daily_state.hpp"
#include "util/counted_day.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

namespace {

constexpr const char* kNewerParams[] = {"p_off_timer_minutes", "p_manual_limit_minutes", "p_is_counting",
                                        "p_app_version"};

SyncExpected<Json> read_push_reply(const SupabaseClient& client, const HttpResponse& reply) {
  auto r = client.read(reply, ReadRule::Success);
  if (!r) return std::unexpected(SyncError::from(r.error()));
  return std::move(*r);
}

}  // namespace

bool timer_is_counting(const DailyState& day, const SessionFlags& flags) {
  return day.is_active && !flags.os_session_locked.load() && !flags.idle_paused.load();
}

Json daily_state_push_body(const DailyState& day, const std::optional<std::string>& child_id, bool is_counting) {
  Json body = {
      {"p_date", day.date},
      {"p_remaining_minutes", finite_or_null(day.remaining_minutes)},
      {"p_extra_minutes", finite_or_null(day.extra_minutes)},
      {"p_used_minutes", finite_or_null(day.used_minutes)},
      {"p_manual_minutes", finite_or_null(day.manual_minutes)},
      {"p_is_active", day.is_active},
      {"p_child_id", json_or_null(child_id)},
      {"p_is_counting", is_counting},
      {"p_app_version", std::string(config::kVersion)},
      {"p_off_timer_minutes", finite_or_null(day.off_timer_minutes)},
  };
  if (day.manual_limit) body["p_manual_limit_minutes"] = finite_or_null(*day.manual_limit);
  return body;
}

SyncExpected<Json> push_daily_state(const SupabaseClient& client, const DailyState& day,
                                    const std::optional<std::string>& child_id, const SessionFlags& flags) {
  if (!client.device_token()) return std::unexpected(SyncError::from(SupabaseError::not_registered()));
  Json body = daily_state_push_body(day, child_id, timer_is_counting(day, flags));
  auto first = client.device_rpc_raw("device_upsert_daily_state", body);
  if (!first) return std::unexpected(SyncError::from(first.error()));
  if (is_2xx(first->status)) return read_push_reply(client, *first);

  const std::string& text = first->body;
  bool older = text.find("PGRST202") != std::string::npos;
  for (const char* p : kNewerParams) older = older || text.find(p) != std::string::npos;
  if (!older) return std::unexpected(SyncError::from(api_error(*first)));

  log::warn(
      log_target::kSupabaseClient,
      "[Supabase] device_upsert_daily_state lacks newer parameters (migrations 087/110/112), retrying without them");
  for (const char* p : kNewerParams) body.erase(p);
  auto second = client.device_rpc_raw("device_upsert_daily_state", body);
  if (!second) return std::unexpected(SyncError::from(second.error()));
  return read_push_reply(client, *second);
}

SyncExpected<bool> sync_daily_state(const SyncService& service, Database& db, const Clock& clock,
                                    std::string_view profile_id, const SessionFlags& flags) {
  // Today recomputed and saved in one transaction, so a concurrent writer's change is not lost.
  auto today = update_day(db, clock, profile_id, counted_today(clock), {.create = true}, save_as_recounted);
  if (!today) return std::unexpected(SyncError::db(today.error().message));
  if (!*today) return std::unexpected(SyncError::db(kNoRowsText));  // today is created when missing
  const DailyState day = std::move((*today)->day);
  const double limit = static_cast<double>((*today)->limit.value_or(0));
  HV_ASSIGN(auto reply, push_daily_state(service.client, day, std::string(profile_id), flags));
  return store_shared_budget(db, clock, profile_id, day.date, reply, limit);
}

SbResult<Json> send_heartbeat(const SupabaseClient& client) {
  return client.device_rpc("device_heartbeat", Json::object(), ReadRule::Plain);
}

}  // namespace holvanta
