// The backend side of the child's time requests: the REST table "time_requests" and the two RPCs of
// the approval flow. Used by the time-request sync and by the request commands.
//
// - `create_time_request`: POST one row {device_id, child_id, requested_minutes, reason, status
//   "pending"} (in that key order), single-row rule; answers the backend's row. A refusal (an open
//   request already waits, or the cool-down) is an ApiError whose text carries
//   "time_request_pending" or "time_request_cooldown".
// - `update_time_request_if_pending`: PATCH "id=eq.{id}&status=eq.pending"; true when the row was
//   still pending and changed, false when it no longer was (or does not exist).
// - `fetch_time_requests`: GET "id=in.(...)". A row that cannot be read is logged and left out;
//   the others are answered (one bad row never hides the answers to the rest).
// - `find_pending_time_request`: GET "device_id=eq.{device}&child_id=eq.{child}&status=eq.pending"
//   (newest first, one row): the request of this device that the backend holds open for the
//   child, none when it holds none.
// - `get_approved_requests`: RPC "device_get_approved_requests" (plain rule).
// - `mark_request_applied`: RPC "device_mark_request_applied" (plain rule).
// Each needs the device token (NotRegistered before sending otherwise).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/supabase_client.hpp"
#include "util/clock.hpp"
#include "util/json.hpp"

namespace holvanta {

struct TimeRequest {
  std::string id;
  std::string device_id;
  std::string child_id;
  int32_t requested_minutes = 0;
  std::optional<std::string> reason;
  std::string status;
  WallTime created_at;
  std::optional<WallTime> responded_at;
  std::optional<std::string> responded_by;
};

// None when a required key is missing or of another type, or a time cannot be read.
std::optional<TimeRequest> parse_time_request(const Json& row);

SyncExpected<TimeRequest> create_time_request(const SyncService& service, std::string_view child_id, int32_t minutes,
                                              const std::optional<std::string>& reason);
SbResult<bool> update_time_request_if_pending(const SupabaseClient& client, std::string_view id, const Json& fields);
SbResult<std::vector<TimeRequest>> fetch_time_requests(const SupabaseClient& client,
                                                       const std::vector<std::string>& ids);
SbResult<std::optional<TimeRequest>> find_pending_time_request(const SyncService& service, std::string_view child_id);
SbResult<Json> get_approved_requests(const SupabaseClient& client, std::string_view child_id,
                                     const std::optional<std::string>& day_start);
SbResult<Json> mark_request_applied(const SupabaseClient& client, std::string_view id);

}  // namespace holvanta
