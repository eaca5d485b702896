#include "sync/time_request_sync.hpp"

#include <limits>

#include "store/applied_requests.hpp"
#include "store/child_requests.hpp"
#include "store/daily_state.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "sync/lenient_read.hpp"
#include "sync/time_requests_cloud.hpp"
#include "sync/usage_log_upload.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

std::optional<RequestFlights::Claim> RequestFlights::try_claim(int64_t id) {
  std::lock_guard lock(mu_);
  if (!ids_.insert(id).second) return std::nullopt;
  return std::optional<Claim>(std::in_place, this, id);
}

std::optional<RequestFlights::Claim> RequestFlights::claim_within(int64_t id, std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  if (!ended_.wait_for(lock, wait, [&] { return !ids_.contains(id); })) return std::nullopt;
  ids_.insert(id);
  return std::optional<Claim>(std::in_place, this, id);
}

void RequestFlights::release(int64_t id) {
  {
    std::lock_guard lock(mu_);
    ids_.erase(id);
  }
  ended_.notify_all();
}

namespace {

std::string day_start_text(const Clock& clock) {
  return timefmt::to_rfc3339_local(timefmt::start_of_local_day(clock.wall()));
}

// The change an approval makes to the day.
Status approve_into(Database& db, const Clock& clock, std::string_view child_id, int32_t minutes,
                    bool manual_adjustment, DailyState& day) {
  if (!manual_adjustment) {
    day.remaining_minutes += static_cast<double>(minutes);
    day.extra_minutes += static_cast<double>(minutes);
    return {};
  }
  const double m = minutes < 0 ? 0.0 : static_cast<double>(minutes);
  // Today's limit or nothing: the plain daily limit in its place would set the wrong allowance on a
  // scheduled day, and an error leaves the approval to the next pass.
  HV_ASSIGN(const int32_t effective, effective_daily_limit(db, clock, child_id));
  const double limit = static_cast<double>(effective);
  const double total = ((day.day_adjust + limit) + day.manual_minutes) + day.others_bonus - day.others_used;
  day.manual_minutes = (day.used_minutes + m) + (day.manual_minutes - total);
  day.extra_minutes = 0;
  day.remaining_minutes = m;
  day.manual_limit = limit;
  return {};
}

}  // namespace

SyncExpected<void> retry_unsynced_time_requests(const SyncService& service, Database& db, const Clock& clock,
                                                std::string_view child_id, RequestFlights* flights) {
  auto rows = unsynced_pending_requests(db, child_id);
  if (!rows) return std::unexpected(SyncError::db(rows.error().message));
  for (const auto& r : *rows) {
    // A request the page is sending right now is its to finish.
    auto claim = flights ? flights->try_claim(r.id) : std::nullopt;
    if (flights && !claim) continue;
    log::print("[Sync] Retrying unsynced time request local_id={} profile={} minutes={}", r.id, child_id,
               r.requested_minutes);
    auto created = create_time_request(service, child_id, r.requested_minutes, r.reason);
    if (created) {
      if (auto st = set_request_cloud_id(db, r.id, created->id); !st)
        return std::unexpected(SyncError::db(st.error().message));
      log::print("[Sync] Time request local_id={} synced as {}", r.id, reply_excerpt(created->id));
      continue;
    }
    std::string text = created.error().display();
    if (text.find("time_request_pending") != std::string::npos) {
      // Most often an earlier send of this very request whose answer was lost: the request the
      // backend holds open becomes this row's, instead of leaving it live there and cancelled here.
      auto open = find_pending_time_request(service, child_id);
      if (open && *open) {
        if (auto st = set_request_cloud_id(db, r.id, (*open)->id); !st)
          return std::unexpected(SyncError::db(st.error().message));
        log::print("[Sync] Time request local_id={} linked to the pending request {}", r.id,
                   reply_excerpt((*open)->id));
        continue;
      }
      if (!open) {
        log::print("[Sync] Time request local_id={} retry failed: {}", r.id, open.error().display());
        continue;
      }
    }
    if (text.find("time_request_pending") != std::string::npos ||
        text.find("time_request_cooldown") != std::string::npos)
      (void)cancel_local_request(db, clock, r.id);
    log::print("[Sync] Time request local_id={} retry failed: {}", r.id, text);
  }
  return {};
}

SyncExpected<int32_t> apply_approved_requests(const SyncService& service, Database& db, const Clock& clock,
                                              std::string_view child_id) {
  if (!service.client.device_token()) return std::unexpected(SyncError::from(SupabaseError::not_registered()));
  auto reply = get_approved_requests(service.client, child_id, day_start_text(clock));
  if (!reply) return std::unexpected(SyncError::from(reply.error()));
  if (!reply_succeeded(*reply) || !reply->contains("requests") || !(*reply)["requests"].is_array()) return 0;

  int64_t sum = 0;
  for (const auto& e : (*reply)["requests"]) {
    const std::string id = lenient::text(e, "id").value_or("");
    if (id.empty()) continue;
    const std::string owner = lenient::text(e, "child_id").value_or("");
    if (owner != child_id) {
      log::print("[Sync] Skipping time request {} - belongs to {} but active profile is {}", reply_excerpt(id),
                 reply_excerpt(owner), child_id);
      continue;
    }
    const int32_t minutes = lenient::int32_low(e, "requested_minutes").value_or(0);
    if (auto seen = is_request_applied(db, id); seen && *seen) {
      (void)mark_request_applied(service.client, id);
      continue;
    }
    log::info(log_target::kSupabaseSync, "[Sync] Applying time request {}: {} min", reply_excerpt(id), minutes);
    (void)update_request_status(db, clock, id, "approved");
    const bool manual = lenient::text(e, "reason").value_or("") == "manual_adjustment";
    auto applied = apply_approved_request(db, clock, id, child_id, [&](DailyState& day) {
      return approve_into(db, clock, child_id, minutes, manual, day);
    });
    if (!applied) return std::unexpected(SyncError::db(applied.error().message));
    if (auto marked = mark_request_applied(service.client, id); !marked) {
      log::warn(log_target::kSupabaseSync, "[Sync] could not report request {} as applied, retrying later: {}",
                reply_excerpt(id), marked.error().display());
    }
    // Recorded by an earlier run that this one could not see: reported again, not counted again.
    if (*applied) sum += minutes;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
}

SyncExpected<void> refresh_pending_requests(const SyncService& service, Database& db, const Clock& clock,
                                            std::string_view child_id) {
  auto rows = pending_requests(db, child_id);
  if (!rows) return std::unexpected(SyncError::db(rows.error().message));
  std::vector<std::string> ids;
  for (const auto& r : *rows)
    if (r.supabase_id) ids.push_back(*r.supabase_id);
  if (ids.empty()) return {};
  auto fetched = fetch_time_requests(service.client, ids);
  if (!fetched) return std::unexpected(SyncError::from(fetched.error()));
  for (const auto& r : *fetched)
    if (r.status != "pending") (void)update_request_status(db, clock, r.id, r.status);
  return {};
}

void cleanup_time_requests_daily(const SyncService& service, Database& db, const Clock& clock) {
  const std::string today = timefmt::local_date(clock.wall());
  auto last = load_last_time_requests_cleanup_date(db);
  if (last && *last == today) return;
  if (auto pruned = prune_old_child_requests(db, clock)) {
    log::info(log_target::kSupabaseSync, "[Sync] time-requests daily cleanup: pruned {} local row(s)", *pruned);
  } else {
    log::error(log_target::kSupabaseSync, "[Sync] time-requests local cleanup failed: {}", pruned.error().message);
  }
  auto first = service.client.rpc_raw("cleanup_old_time_requests", Json{{"p_day_start", day_start_text(clock)}});
  SbResult<HttpResponse> outcome = first;
  if (first && !is_2xx(first->status)) outcome = service.client.rpc_raw("cleanup_old_time_requests", Json::object());
  if (!outcome || !is_2xx(outcome->status)) {
    SupabaseError e = outcome ? api_error(*outcome) : outcome.error();
    log::warn(log_target::kSupabaseSync, "[Sync] time-requests cloud cleanup rpc failed: {}", e.display());
    return;
  }
  if (auto st = save_last_time_requests_cleanup_date(db, today); !st)
    log::error(log_target::kSupabaseSync, "[Sync] failed to persist last cleanup date: {}", st.error().message);
}

}  // namespace holvanta
