// Backend calls that the PIN, screen-lock, profile and statistics commands make through the
// backend client: the cloud PIN, screen-lock, profile and usage-history RPCs and the profile push.
// Each command builds its client with the kit of sync/sync_service.hpp. Not thread-safe per
// client; each command builds its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/device_config.hpp"
#include "sync/supabase_client.hpp"
#include "sync/supabase_error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

class Database;

// The proof that may accompany a PIN change.
struct PinProof {
  enum class Kind { CurrentPin, RecoveryAnswer };
  Kind kind = Kind::CurrentPin;
  std::string value;
};

// RPC device_set_parent_pin. The question and answer are sent only together; on HTTP 404 a call
// that carried a proof is sent once more without it. A 2xx object with "success" false fails with
// ApiError(its "error" or "unknown").
SbResult<Json> set_parent_pin_in_cloud(const SupabaseClient& client, std::string_view pin,
                                       const std::optional<std::string>& secret_question,
                                       const std::optional<std::string>& secret_answer,
                                       const std::optional<PinProof>& proof);

// RPC device_clear_screen_lock {p_device_token, p_child_id}; plain reading rule.
SbResult<Json> clear_screen_lock_in_cloud(const SupabaseClient& client, std::string_view profile_id);

// RPC device_delete_profile {p_device_token, p_id}; any 2xx JSON reply is success.
SbResult<Json> delete_profile_in_cloud(const SupabaseClient& client, std::string_view profile_id);

// RPC device_get_child_usage {p_device_token, p_child_id, p_from, p_to}; plain reading rule.
SbResult<Json> get_child_usage_in_cloud(const SupabaseClient& client, std::string_view child_id, std::string_view from,
                                        std::string_view to);

// RPC device_enqueue_notification {p_type, p_params, p_click_url}: a notification for the parent.
// Any 2xx is delivered (the body is not read); NotRegistered without a token, before sending.
SbResult<void> enqueue_notification(const SupabaseClient& client, std::string_view kind, const Json& params,
                                    std::string_view click_url);

// Creates in the backend every local profile whose id the family's child profiles lack, skipping
// the names "Parent" and "Child". Prints its "[Sync] ..." lines to standard output.
SyncExpected<void> push_profiles(const SupabaseClient& client, Database& db);

}  // namespace holvanta
