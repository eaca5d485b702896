#include "commands/requests.hpp"

#include "commands/parent_auth.hpp"
#include "core/handle.hpp"
#include "core/sync_signal.hpp"
#include "store/app_state.hpp"
#include "store/device_config.hpp"
#include "sync/sync_service.hpp"
#include "sync/time_request_sync.hpp"
#include "sync/time_requests_cloud.hpp"
#include "sync/transport.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

namespace {
constexpr const char* kAlreadyPending = "request_already_pending";
constexpr const char* kCooldown = "request_cooldown";
constexpr const char* kAlreadyAnswered = "request_already_answered";
constexpr const char* kInvalidMinutes = "invalid_minutes";
constexpr const char* kInFlight = "Time request is being sent, try again";
// Longer than one request can take (connect and total limits), so a wait ends with the flight.
constexpr std::chrono::milliseconds kFlightWait{45'000};

std::string utc_now_text(const AppHandle& app) { return timefmt::to_rfc3339_utc(app.clock->wall()); }

}  // namespace

std::optional<std::string> request_cooldown_until(const std::optional<ChildRequest>& last_closed, WallTime now) {
  if (!last_closed || !last_closed->responded_at) return std::nullopt;
  if (last_closed->status != "rejected" && last_closed->status != "cancelled") return std::nullopt;
  auto answered = timefmt::parse_rfc3339(*last_closed->responded_at);
  if (!answered) return std::nullopt;
  const WallTime until = *answered + kRequestCooldown;
  if (now >= until) return std::nullopt;
  return timefmt::to_rfc3339(until, timefmt::rfc3339_offset_seconds(*last_closed->responded_at));
}

Result<Json> create_child_request(const AppHandle& app, AppState& state, const std::optional<std::string>& reason,
                                  int32_t requested_minutes) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  if (requested_minutes < 1) return fail(kInvalidMinutes);
  Database& db = *state.db;
  const Clock& clock = *app.clock;

  HV_ASSIGN(auto open, find_open_request(db, clock, profile));
  if (open) return fail(kAlreadyPending);
  HV_ASSIGN(auto closed, last_closed_request(db, profile));
  if (request_cooldown_until(closed, clock.wall())) return fail(kCooldown);

  HV_ASSIGN(auto id, insert_child_request(db, clock, profile, reason, requested_minutes));

  HV_ASSIGN(auto service, load_sync_service(state, new_transport(app.process->transport_factory)));
  // The sync's retry may have taken the new row already: then it sends it, and this command not.
  auto claim = app.process->part<RequestFlights>().try_claim(id);
  if (service && claim) {
    auto created = create_time_request(*service, profile, requested_minutes, reason);
    if (created) {
      if (auto st = set_request_cloud_id(db, id, created->id); !st)
        log::error(log_target::kCommandsRequests, "[Requests] Failed to store Supabase id for request {}: {}", id,
                   st.error().message);
    } else {
      const std::string text = created.error().display();
      for (const char* refusal : {"time_request_pending", "time_request_cooldown"}) {
        if (text.find(refusal) == std::string::npos) continue;
        (void)delete_child_request(db, id);
        return fail(refusal == std::string_view("time_request_pending") ? kAlreadyPending : kCooldown);
      }
      log::warn(log_target::kCommandsRequests, "[Requests] Time request {} queued for retry: {}", id, text);
    }
  }
  nudge_sync(app.process->sync_signal);
  return Json(id);
}

namespace {

// The conditional cloud change shared by update and cancel: answers whether the local change may
// follow, or the error that ends the command.
Status patch_in_cloud(const AppHandle& app, AppState& state, const ChildRequest& request, const Json& fields) {
  HV_ASSIGN(auto service, load_sync_service(state, new_transport(app.process->transport_factory)));
  if (!service || !request.supabase_id) return {};
  auto patched = update_time_request_if_pending(service->client, *request.supabase_id, fields);
  if (!patched) return fail(patched.error().display());
  if (!*patched) {
    nudge_sync(app.process->sync_signal);
    return fail(kAlreadyAnswered);
  }
  return {};
}

}  // namespace

Result<Json> update_child_request(const AppHandle& app, AppState& state, int64_t id, int32_t requested_minutes,
                                  const std::optional<std::string>& reason) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  if (requested_minutes < 1) return fail(kInvalidMinutes);
  auto claim = app.process->part<RequestFlights>().claim_within(id, kFlightWait);
  if (!claim) return fail(kInFlight);
  HV_ASSIGN(auto request, load_child_request(*state.db, profile, id));
  const Json fields = {{"reason", reason ? Json(*reason) : Json(nullptr)}, {"requested_minutes", requested_minutes}};
  HV_CHECK(patch_in_cloud(app, state, request, fields));
  HV_CHECK(update_pending_request(*state.db, id, requested_minutes, reason));
  return Json(nullptr);
}

Result<Json> cancel_child_request(const AppHandle& app, AppState& state, int64_t id) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  auto claim = app.process->part<RequestFlights>().claim_within(id, kFlightWait);
  if (!claim) return fail(kInFlight);
  HV_ASSIGN(auto request, load_child_request(*state.db, profile, id));
  const Json fields = {{"responded_at", utc_now_text(app)}, {"status", "cancelled"}};
  HV_CHECK(patch_in_cloud(app, state, request, fields));
  HV_CHECK(cancel_local_request(*state.db, *app.clock, id));
  return Json(nullptr);
}

Result<Json> respond_to_request(const AppHandle& app, AppState& state, int64_t id, bool approved) {
  HV_CHECK(require_parent_auth(state, *app.clock));
  HV_ASSIGN(auto profile, require_active_profile(state));
  Database& db = *state.db;
  auto claim = app.process->part<RequestFlights>().claim_within(id, kFlightWait);
  if (!claim) return fail(kInFlight);
  HV_ASSIGN(auto today, list_pending_requests_today(db, *app.clock, profile));
  int32_t minutes = 0;
  std::optional<std::string> cloud_id;
  for (const auto& r : today) {
    if (r.id != id) continue;
    minutes = r.requested_minutes;
    cloud_id = r.supabase_id;
  }

  HV_ASSIGN(auto service, load_sync_service(state, new_transport(app.process->transport_factory)));
  if (service && cloud_id) {
    const Json fields = {{"responded_at", utc_now_text(app)}, {"status", approved ? "applied" : "rejected"}};
    auto patched = update_time_request_if_pending(service->client, *cloud_id, fields);
    if (!patched) {
      log::warn(log_target::kCommandsRequests, "[Requests] Offline, answering request {} locally only: {}", id,
                patched.error().display());
    } else if (!*patched) {
      nudge_sync(app.process->sync_signal);
      return fail(kAlreadyAnswered);
    }
  }
  HV_CHECK(answer_local_request(db, *app.clock, id, approved ? "approved" : "rejected", profile, minutes));
  nudge_sync(app.process->sync_signal);
  return Json(nullptr);
}

Result<Json> get_time_request_state(const AppHandle& app, AppState& state) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  HV_ASSIGN(auto open, find_open_request(*state.db, *app.clock, profile));
  HV_ASSIGN(auto closed, last_closed_request(*state.db, profile));
  auto until = request_cooldown_until(closed, app.clock->wall());
  return wire_json(TimeRequestState{std::move(open), std::move(closed), std::move(until)});
}

Result<Json> get_pending_requests(const AppHandle& app, AppState& state) {
  HV_ASSIGN(auto profile, require_active_profile(state));
  HV_ASSIGN(auto today, list_pending_requests_today(*state.db, *app.clock, profile));
  return wire_json(today);
}

Result<Json> cleanup_old_requests(const AppHandle& app, AppState& state) {
  HV_ASSIGN(auto deleted, prune_old_child_requests(*state.db, *app.clock));
  return Json(deleted);
}

Result<Json> create_cloud_time_request(const AppHandle& app, AppState& state, int32_t minutes,
                                       const std::optional<std::string>& reason) {
  HV_ASSIGN(auto config, load_device_config(*state.db));
  HV_CHECK(require_paired(config));
  const auto service = paired_service(config, app.process->transport_factory);
  if (!service || !config.profile_id) return fail(kMissingDeviceConfigText);
  const std::string child = state.active_profile_id->get().value_or(*config.profile_id);
  auto created = create_time_request(*service, child, minutes, reason);
  if (!created) return fail(created.error().display());
  return Json(true);
}

}  // namespace holvanta
