#include "sync/time_requests_cloud.hpp"

#include <limits>

#include "sync/lenient_read.hpp"
#include "sync/usage_log_upload.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

std::optional<TimeRequest> parse_time_request(const Json& row) {
  TimeRequest r;
  auto id = lenient::text(row, "id"), device = lenient::text(row, "device_id"), child = lenient::text(row, "child_id");
  auto status = lenient::text(row, "status"), created = lenient::text(row, "created_at");
  auto m = lenient::integer(row, "requested_minutes");
  if (!id || !device || !child || !status || !created || !m) return std::nullopt;
  if (*m < std::numeric_limits<int32_t>::min() || *m > std::numeric_limits<int32_t>::max()) return std::nullopt;
  auto created_at = timefmt::parse_rfc3339(*created);
  if (!created_at) return std::nullopt;
  auto reason = lenient::nullable_text(row, "reason"), by = lenient::nullable_text(row, "responded_by");
  auto responded = lenient::nullable_text(row, "responded_at");
  if (!reason || !by || !responded) return std::nullopt;
  r.reason = std::move(*reason);
  r.responded_by = std::move(*by);
  if (*responded) {
    auto at = timefmt::parse_rfc3339(**responded);
    if (!at) return std::nullopt;
    r.responded_at = *at;
  }
  r.id = *id;
  r.device_id = *device;
  r.child_id = *child;
  r.requested_minutes = static_cast<int32_t>(*m);
  r.status = *status;
  r.created_at = *created_at;
  return r;
}

SyncExpected<TimeRequest> create_time_request(const SyncService& service, std::string_view child_id, int32_t minutes,
                                              const std::optional<std::string>& reason) {
  log::print("[DEBUG] create_time_request called: device_id={}, child_id={}, minutes={}", service.device_id, child_id,
             minutes);
  if (!service.client.device_token()) return std::unexpected(SyncError::from(SupabaseError::not_registered()));
  Json body;
  body["device_id"] = service.device_id;
  body["child_id"] = std::string(child_id);
  body["requested_minutes"] = minutes;
  body["reason"] = reason ? Json(*reason) : Json(nullptr);
  body["status"] = "pending";
  auto row = service.client.rest("POST", "time_requests", "", &body, ReadRule::SingleRow);
  if (!row) return std::unexpected(SyncError::from(row.error()));
  auto parsed = parse_time_request(*row);
  if (!parsed) return std::unexpected(SyncError::from(SupabaseError::request("error decoding response body")));
  return std::move(*parsed);
}

SbResult<bool> update_time_request_if_pending(const SupabaseClient& client, std::string_view id, const Json& fields) {
  if (!client.device_token()) return std::unexpected(SupabaseError::not_registered());
  HV_ASSIGN(auto rows, client.rest("PATCH", "time_requests", "id=eq." + postgrest_value(id) + "&status=eq.pending",
                                   &fields, ReadRule::Plain));
  if (!rows.is_array())
    return std::unexpected(SupabaseError::request("error decoding response body: expected an array"));
  return !rows.empty();
}

SbResult<std::vector<TimeRequest>> fetch_time_requests(const SupabaseClient& client,
                                                       const std::vector<std::string>& ids) {
  if (!client.device_token()) return std::unexpected(SupabaseError::not_registered());
  HV_ASSIGN(auto rows, client.rest("GET", "time_requests", "id=in." + postgrest_list(ids), nullptr, ReadRule::Plain));
  if (!rows.is_array())
    return std::unexpected(SupabaseError::request("error decoding response body: expected an array"));
  std::vector<TimeRequest> out;
  for (const auto& row : rows) {
    if (auto r = parse_time_request(row)) {
      out.push_back(std::move(*r));
    } else {
      const Json* id = lenient::member(row, "id");
      log::warn(log_target::kSupabaseSync, "[Sync] Skipping unreadable time request row: {}",
                id ? reply_excerpt(id->dump(-1, ' ', false, Json::error_handler_t::replace)) : std::string("(no id)"));
    }
  }
  return out;
}

SbResult<std::optional<TimeRequest>> find_pending_time_request(const SyncService& service, std::string_view child_id) {
  if (!service.client.device_token()) return std::unexpected(SupabaseError::not_registered());
  const std::string query = "device_id=eq." + postgrest_value(service.device_id) + "&child_id=eq." +
                            postgrest_value(child_id) + "&status=eq.pending&order=created_at.desc&limit=1";
  HV_ASSIGN(auto rows, service.client.rest("GET", "time_requests", query, nullptr, ReadRule::Plain));
  if (!rows.is_array())
    return std::unexpected(SupabaseError::request("error decoding response body: expected an array"));
  for (const auto& row : rows)
    if (auto r = parse_time_request(row); r && r->status == "pending") return r;
  return std::optional<TimeRequest>();
}

SbResult<Json> get_approved_requests(const SupabaseClient& client, std::string_view child_id,
                                     const std::optional<std::string>& day_start) {
  Json params = {{"p_child_id", std::string(child_id)}, {"p_day_start", day_start ? Json(*day_start) : Json(nullptr)}};
  return client.device_rpc("device_get_approved_requests", std::move(params), ReadRule::Plain);
}

SbResult<Json> mark_request_applied(const SupabaseClient& client, std::string_view id) {
  return client.device_rpc("device_mark_request_applied", Json{{"p_request_id", std::string(id)}}, ReadRule::Plain);
}

}  // namespace holvanta
