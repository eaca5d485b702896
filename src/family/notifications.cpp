#include "family/notifications.hpp"

#include "core/process_state.hpp"
#include "store/app_state.hpp"
#include "store/profiles.hpp"
#include "sync/sync_service.hpp"
#include "sync/transport.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

namespace holvanta {

void notify_parent(const FamilyContext& ctx, std::string_view kind, const Json& params) {
  if (!ctx.runtime) return;
  auto service = sync_service_from_config(*ctx.state->db, new_transport(ctx.process->transport_factory));
  if (!service) return;
  Json sent = params;
  std::optional<std::string> child_name;
  if (auto active = ctx.state->active_profile_id->get()) {
    if (auto profiles = list_profiles(*ctx.state->db)) {
      for (const auto& p : *profiles)
        if (p.id == *active) child_name = p.name;
    }
    if (sent.is_object()) sent["child_id"] = *active;
  }
  ctx.runtime->spawn([service = std::move(*service), kind = std::string(kind), sent = std::move(sent),
                      child_name = std::move(child_name)] {
    enqueue_parent_notification(service, kind, sent, child_name, kNotificationClickUrl);
  });
}

void enqueue_parent_notification(const SyncService& service, std::string_view kind, const Json& params,
                                 const std::optional<std::string>& child_name, std::string_view click_url) {
  Json merged = Json::object();
  if (child_name) merged["child_name"] = *child_name;
  if (params.is_object())
    for (const auto& [k, v] : params.items()) merged[k] = v;
  auto r = enqueue_notification(service.client, kind, merged, click_url);
  if (r)
    log::print("[Notification] Enqueued: {}", kind);
  else
    log::eprint("[Notification] Failed to enqueue '{}': {}", kind, r.error().display());
}

}  // namespace holvanta
