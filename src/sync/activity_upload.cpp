#include "sync/activity_upload.hpp"

#include <limits>

#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

namespace {

// The accepted count of a 2xx reply: exactly one integer in the signed 64-bit range, else 0.
int64_t accepted_count(const std::string& body) {
  auto parsed = parse_json(body);
  if (!parsed) return 0;
  const Json& value = *parsed;
  if (value.is_number_unsigned()) {
    auto v = value.get<uint64_t>();
    return v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(v) : 0;
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return 0;
}

}  // namespace

Json serialize_activity_events(const std::vector<ActivitySegment>& segments) {
  Json rows = Json::array();
  for (const auto& s : segments) {
    rows.push_back({{"app_display_name", s.display_name},
                    {"app_id", s.app_id},
                    {"child_id", s.profile_id},
                    {"duration_seconds", s.duration_seconds},
                    {"ended_at", timefmt::to_rfc3339_z(s.ended_at)},
                    {"started_at", timefmt::to_rfc3339_z(s.started_at)}});
  }
  return rows;
}

SbResult<int64_t> insert_activity_events(const SyncService& service, const Json& events) {
  HV_ASSIGN(auto reply, service.client.device_rpc_raw("device_insert_activity_events",
                                                      Json{{"p_device_id", service.device_id}, {"p_events", events}}));
  if (!is_2xx(reply.status)) return std::unexpected(api_error(reply));
  return accepted_count(reply.body);
}

void flush_activity_events(const SyncService& service, ActivityMonitor& monitor) {
  auto segments = take_activity_events(monitor);
  if (segments.empty()) return;
  auto accepted = insert_activity_events(service, serialize_activity_events(segments));
  if (accepted) {
    log::info(log_target::kCommandsSupabase, "[Sync] Activity flush: sent {} events, server accepted {}",
              segments.size(), *accepted);
    return;
  }
  log::warn(log_target::kCommandsSupabase, "[Sync] Activity flush failed: {}, requeuing",
            SyncError::from(accepted.error()).display());
  requeue_activity_events(monitor, std::move(segments));
}

Json serialize_site_visits(const std::vector<SiteVisit>& visits) {
  Json rows = Json::array();
  for (const auto& v : visits) {
    rows.push_back({{"browser", v.browser},
                    {"child_id", v.profile_id},
                    {"domain", v.domain},
                    {"duration_seconds", v.duration_seconds},
                    {"ended_at", timefmt::to_rfc3339_z(v.ended_at)},
                    {"started_at", timefmt::to_rfc3339_z(v.started_at)}});
  }
  return rows;
}

SbResult<void> insert_site_visits(const SyncService& service, const Json& visits, bool accessibility_trusted) {
  Json params = {{"p_device_id", service.device_id},
                 {"p_visits", visits},
                 {"p_status", accessibility_trusted ? "ok" : "needs_permission"}};
  HV_CHECK(service.client.device_rpc("device_insert_site_visits", std::move(params), ReadRule::StatusOnly));
  return {};
}

void upload_site_visits(const SyncService& service, ActivityMonitor& monitor, bool tracking_enabled,
                        bool accessibility_trusted) {
  auto visits = take_site_visits(monitor);
  if (!tracking_enabled) return;
  auto sent = insert_site_visits(service, serialize_site_visits(visits), accessibility_trusted);
  if (sent) return;
  log::warn(log_target::kCommandsSupabase, "[Sites] Upload of {} visit(s) failed, keeping them: {}", visits.size(),
            SyncError::from(sent.error()).display());
  requeue_site_visits(monitor, std::move(visits));
}

}  // namespace holvanta
