// Notifications for the parent, queued in the backend with "device_enqueue_notification".
//
// - `notify_parent`: what commands call. Returns at once; does nothing while the device is not
//   paired; adds "child_id" (the active profile) to an object of parameters and sends in a task on
//   the runtime, which adds "child_name" under the given parameters and uses the click target "/app".
// - `enqueue_parent_notification`: builds {"child_name"?} overlaid by the parameters, sends, and
//   prints "[Notification] Enqueued: {}" or, to the error stream, "[Notification] Failed to
//   enqueue '{}': {}". Never retried.
// The RPC itself, `enqueue_notification`, is the sync library's (sync/cloud_calls.hpp).
// Thread-safe; no lock is held across the network call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "family/family_context.hpp"
#include "sync/cloud_calls.hpp"
#include "sync/supabase_client.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

inline constexpr const char* kNotificationClickUrl = "/app";

void notify_parent(const FamilyContext& ctx, std::string_view kind, const Json& params);
void enqueue_parent_notification(const SyncService& service, std::string_view kind, const Json& params,
                                 const std::optional<std::string>& child_name, std::string_view click_url);

}  // namespace holvanta
