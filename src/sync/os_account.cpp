#include "sync/os_account.hpp"

#include "sync/cloud_calls.hpp"
#include "sync/time_request_sync.hpp"
#include "sync/usage_log_upload.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

void report_os_account(const SyncService& service, Database& db, const Clock& clock,
                       const std::optional<std::string>& child_id, std::atomic<bool>& reported,
                       const OsAccountInputs& inputs) {
  (void)push_profiles(service.client, db);

  if (!reported.load()) {
    std::optional<bool> admin = inputs.is_admin ? inputs.is_admin() : std::nullopt;
    if (!admin) {
      reported.store(true);
    } else {
      auto sent =
          service.client.device_rpc("device_report_os_account", Json{{"p_is_admin", *admin}}, ReadRule::StatusOnly);
      if (sent) {
        reported.store(true);
        log::info(log_target::kSupabaseSync, "[Sync] Reported OS account (admin={})", *admin);
      } else {
        log::error(log_target::kSupabaseSync, "[Sync] OS account report failed: {}", sent.error().display());
      }
    }
  }

  if (child_id && inputs.take_unexpected_close) {
    if (auto minutes = inputs.take_unexpected_close()) {
      Json params = {{"child_id", *child_id}, {"offline_minutes", *minutes}};
      auto sent = enqueue_notification(service.client, "app_closed_unexpectedly", params, "/app");
      if (sent) {
        log::info(log_target::kSupabaseSync, "[Sync] Reported unexpected close ({} min down)", *minutes);
      } else {
        log::error(log_target::kSupabaseSync, "[Sync] Unexpected close report failed: {}", sent.error().display());
        if (inputs.restore_unexpected_close) inputs.restore_unexpected_close(*minutes);
      }
    }
  }

  if (inputs.scan_installed_apps) auto_push_installed_apps(service, db, clock, inputs.scan_installed_apps);
  cleanup_time_requests_daily(service, db, clock);
}

}  // namespace holvanta
