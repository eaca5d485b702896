#include "sync/app_reports.hpp"

#include <algorithm>
#include <map>

#include "platform/platform.hpp"
#include "sync/usage_log_upload.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/text.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

namespace {

Json text_or_null(const std::optional<std::string>& s) { return s ? Json(valid_utf8(*s)) : Json(nullptr); }

}  // namespace

bool RunningAppsPush::due(const std::vector<std::string>& ids, MonoTime now) const {
  std::lock_guard lock(mu_);
  return !ids_ || *ids_ != ids || now - at_ >= kRunningAppsResendInterval;
}

void RunningAppsPush::sent(std::vector<std::string> ids, MonoTime now) {
  std::lock_guard lock(mu_);
  ids_ = std::move(ids);
  at_ = now;
}

void upsert_active_app(const SyncService& service, const ActiveAppUpdate& update) {
  Json params = {{"p_device_id", service.device_id},
                 {"p_child_id", text_or_null(update.profile_id)},
                 {"p_app_id", text_or_null(update.app_id)},
                 {"p_display", text_or_null(update.display_name)},
                 {"p_started_at", update.since ? Json(timefmt::to_rfc3339_utc(*update.since)) : Json(nullptr)},
                 {"p_is_idle", update.is_idle}};
  auto r = service.client.device_rpc("device_upsert_active_app", std::move(params), ReadRule::StatusOnly);
  if (r) {
    log::info(log_target::kSupabaseSync, "[Sync] active-app upsert OK (idle={})", update.is_idle);
  } else {
    log::warn(log_target::kSupabaseSync, "[Sync] active-app upsert failed: {}", r.error().display());
  }
}

std::vector<RunningApp> running_app_list(const std::vector<FrontmostApp>& apps) {
  std::map<std::string, RunningApp> by_id;  // first met wins; iteration in byte order of app id
  for (const auto& a : apps) {
    if (a.bundle_id.empty()) continue;
    std::string app_id = "mac:bundle:" + valid_utf8(a.bundle_id);
    by_id.try_emplace(app_id, RunningApp{app_id, valid_utf8(a.name.empty() ? a.bundle_id : a.name)});
  }
  std::vector<std::pair<std::string, RunningApp>> keyed;
  keyed.reserve(by_id.size());
  for (auto& [id, app] : by_id) keyed.emplace_back(utf8_lower(app.display_name), std::move(app));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<RunningApp> out;
  for (auto& [key, app] : keyed) {
    if (out.size() == kRunningAppsMax) break;
    out.push_back(std::move(app));
  }
  return out;
}

void push_running_apps(const SyncService& service, Platform& platform, RunningAppsPush& last, const Clock& clock) {
  auto list = running_app_list(platform.running_apps());
  std::vector<std::string> ids;
  Json rows = Json::array();
  for (const auto& app : list) {
    ids.push_back(app.app_id);
    rows.push_back({{"app_id", app.app_id}, {"display_name", app.display_name}});
  }
  if (!last.due(ids, clock.monotonic())) return;
  auto reply = service.client.device_rpc_raw("device_set_running_apps",
                                             Json{{"p_apps", rows}, {"p_device_id", service.device_id}});
  SbResult<Json> r = reply ? read_reply(*reply, ReadRule::StatusOnly) : SbResult<Json>(std::unexpected(reply.error()));
  if (!r) {
    log::warn(log_target::kSupabaseSync, "[Sync] running-apps push failed: {}", r.error().display());
    return;
  }
  last.sent(std::move(ids), clock.monotonic());
}

}  // namespace holvanta
