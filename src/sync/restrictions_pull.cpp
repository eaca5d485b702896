#include "sync/restrictions_pull.hpp"

#include "monitor/activity_monitor.hpp"
#include "sync/lenient_read.hpp"
#include "util/log.hpp"

namespace holvanta {

SbResult<std::vector<Json>> fetch_app_restrictions(const SyncService& service, std::string_view child_id) {
  Json params = {{"p_device_id", service.device_id}, {"p_child_id", std::string(child_id)}};
  HV_ASSIGN(auto reply, service.client.device_rpc("device_fetch_app_restrictions", std::move(params), ReadRule::Plain));
  if (!reply.is_array())
    return std::unexpected(SupabaseError::request("error decoding response body: expected an array"));
  return std::vector<Json>(reply.begin(), reply.end());
}

std::optional<Restriction> parse_restriction_row(const Json& row) {
  auto app_id = lenient::text(row, "app_id");
  auto display_name = lenient::text(row, "display_name");
  auto mode = lenient::text(row, "mode");
  if (!app_id || !display_name || !mode) return std::nullopt;
  return Restriction{*app_id, *display_name, *mode, lenient::text(row, "app_match")};
}

std::vector<Restriction> parse_restriction_rows(const std::vector<Json>& rows) {
  std::vector<Restriction> out;
  for (const auto& row : rows)
    if (auto r = parse_restriction_row(row)) out.push_back(std::move(*r));
  return out;
}

void pull_restrictions(const SyncService& service, const std::optional<std::string>& active_profile,
                       ActivityMonitor* monitor) {
  if (!active_profile) return;
  auto rows = fetch_app_restrictions(service, *active_profile);
  if (!rows) {
    log::eprint("[Sync] restrictions pull failed: {}", SyncError::from(rows.error()).display());
    return;
  }
  if (monitor) replace_restrictions(*monitor, parse_restriction_rows(*rows));
}

}  // namespace holvanta
