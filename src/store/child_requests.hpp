// The child's requests for more time (`child_requests`).
//
// One statement per lock hold. "now" is the given clock's wall time, written as local RFC 3339 text
// with a numeric offset. Instants are compared as instants and local dates with local dates: the
// 12-hour window, "today" and "before today" are bounds computed from the clock and compared with
// SQLite's datetime() of the stored text (which applies the stored offset).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"
#include "util/clock.hpp"
#include "util/wire.hpp"

namespace holvanta {

struct ChildRequest {
  int64_t id = 0;
  std::optional<std::string> profile_id;
  std::string created_at;
  std::optional<std::string> reason;
  int32_t requested_minutes = 0;
  std::string status;  // "pending", then "approved", "rejected", "cancelled" or the backend's
  std::optional<std::string> responded_at;
  std::optional<std::string> supabase_id;

  bool operator==(const ChildRequest&) const = default;
};

template <>
struct WireRecord<ChildRequest> {
  static constexpr std::string_view name = "ChildRequest";
  static constexpr auto fields = std::tuple{
      wire_field("id", &ChildRequest::id),
      wire_field("profileId", &ChildRequest::profile_id),
      wire_field("createdAt", &ChildRequest::created_at),
      wire_field("reason", &ChildRequest::reason),
      wire_field("requestedMinutes", &ChildRequest::requested_minutes),
      wire_field("status", &ChildRequest::status),
      wire_field("respondedAt", &ChildRequest::responded_at),
      wire_field("supabaseId", &ChildRequest::supabase_id),
  };
};

inline Json child_request_to_json(const ChildRequest& r) { return wire_json(r); }

inline constexpr const char* kRequestNotPendingText = "request_not_pending";

Result<int64_t> insert_child_request(Database& db, const Clock& clock, std::string_view profile_id,
                                     const std::optional<std::string>& reason, int32_t requested_minutes);
// The newest pending request of the profile created within the last 12 hours.
Result<std::optional<ChildRequest>> find_open_request(Database& db, const Clock& clock, std::string_view profile_id);
// The most recently answered request (status not pending, responded_at set).
Result<std::optional<ChildRequest>> last_closed_request(Database& db, std::string_view profile_id);
// Pending requests created today (local day), newest first.
Result<std::vector<ChildRequest>> list_pending_requests_today(Database& db, const Clock& clock,
                                                              std::string_view profile_id);
// The request when it exists, belongs to the profile and is pending; else "request_not_pending".
Result<ChildRequest> load_child_request(Database& db, std::string_view profile_id, int64_t id);
// Sets status and responded_at = now of the rows with that backend id; rows changed.
Result<int64_t> update_request_status(Database& db, const Clock& clock, std::string_view supabase_id,
                                      std::string_view status);
Result<int64_t> set_request_cloud_id(Database& db, int64_t id, std::string_view supabase_id);
// Cancels the request only while pending; 0 when it no longer was.
Result<int64_t> cancel_local_request(Database& db, const Clock& clock, int64_t id);
// Changes minutes and reason of the request only while pending; 0 when it no longer was.
Result<int64_t> update_pending_request(Database& db, int64_t id, int32_t requested_minutes,
                                       const std::optional<std::string>& reason);
// Records the parent's answer given on the device (status and responded_at = now, whatever the
// current status), and, when the request was still pending and is approved, adds `minutes` to
// today's remaining and extra minutes of `profile_id`; all in one transaction, so two answers to
// one request never add its minutes twice. An approval of a request the backend knows records its
// backend id as applied in the same transaction, so the backend's approval of it adds nothing
// later. True when the minutes were added; a failure to write the day is not an error of the answer.
Result<bool> answer_local_request(Database& db, const Clock& clock, int64_t id, std::string_view status,
                                  std::string_view profile_id, int32_t minutes);
// Deletes one request; rows deleted.
Result<int64_t> delete_child_request(Database& db, int64_t id);
// Deletes every request created before today's local day; rows deleted.
Result<int64_t> prune_old_child_requests(Database& db, const Clock& clock);

// The profile's pending requests that never reached the backend (no supabase_id), oldest first.
Result<std::vector<ChildRequest>> unsynced_pending_requests(Database& db, std::string_view profile_id);
// The profile's pending requests, newest first.
Result<std::vector<ChildRequest>> pending_requests(Database& db, std::string_view profile_id);

// Maps a row of the eight request columns (see kChildRequestColumns).
Result<ChildRequest> read_child_request_row(const sql::Statement& row);
inline constexpr const char* kChildRequestColumns =
    "id, profile_id, created_at, reason, requested_minutes, status, responded_at, supabase_id";

// A failed read turns into `fallback`, its error dropped.
std::string string_or_default(const Result<std::string>& value, std::string fallback);

}  // namespace holvanta
