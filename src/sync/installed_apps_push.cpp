#include "sync/installed_apps_push.hpp"

#include "store/settings.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"
#include "util/text.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

Json serialize_installed_app(const std::vector<InstalledApp>& apps) {
  Json rows = Json::array();
  for (const auto& a : apps) {
    Json row;
    row["app_id"] = valid_utf8(a.app_id);
    row["display_name"] = valid_utf8(a.display_name);
    if (a.publisher) row["publisher"] = valid_utf8(*a.publisher);
    row["platform"] = a.platform;
    if (a.exe_path) row["exe_path"] = valid_utf8(*a.exe_path);
    if (a.icon_url) row["icon_url"] = valid_utf8(*a.icon_url);
    if (a.category) row["category"] = valid_utf8(*a.category);
    rows.push_back(std::move(row));
  }
  return rows;
}

SyncExpected<uint64_t> upsert_installed_apps(const SyncService& service, const Json& apps) {
  auto reply = service.client.device_rpc_raw("device_upsert_installed_apps",
                                             Json{{"p_apps", apps}, {"p_device_id", service.device_id}});
  if (!reply) return std::unexpected(SyncError::from(reply.error()));
  if (!is_2xx(reply->status)) return std::unexpected(SyncError::from(api_error(*reply)));
  auto count = parse_json(reply->body);
  return count && count->is_number_unsigned() ? count->get<uint64_t>() : 0;
}

namespace {

bool push_due(Database& db, WallTime now) {
  auto stored = load_last_installed_apps_push_at(db);
  if (!stored || !*stored) return true;
  auto at = timefmt::parse_rfc3339(**stored);
  if (!at) return true;
  return std::chrono::duration_cast<std::chrono::seconds>(now - *at) >= kInstalledAppsPushInterval;
}

}  // namespace

void auto_push_installed_apps(const SyncService& service, Database& db, const Clock& clock,
                              const InstalledAppsScan& scan) {
  if (!push_due(db, clock.wall())) return;
  auto apps = scan();
  if (!apps) {
    log::eprint("[Sync] installed-apps enumerate join failed: {}", apps.error().message);
    return;
  }
  if (apps->empty()) {
    log::eprint("[Sync] installed-apps enumerate returned 0 rows; skipping push");
    return;
  }
  auto upserted = upsert_installed_apps(service, serialize_installed_app(*apps));
  if (!upserted) {
    log::eprint("[Sync] installed-apps auto-push failed: {}", upserted.error().display());
    return;
  }
  log::print("[Sync] installed-apps auto-push: enumerated={} upserted={}", apps->size(), *upserted);
  (void)save_last_installed_apps_push_at(db, timefmt::to_rfc3339_utc(clock.wall()));
}

}  // namespace holvanta
