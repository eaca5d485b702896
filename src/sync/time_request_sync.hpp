// The time-request sync of one child: local requests whose first sending failed go out, approvals
// the parent gave in the backend reach today's budget exactly once, and the other answers are
// copied to the local requests. And the daily clean-up of old requests.
//
// - `retry_unsynced_time_requests`: each local pending request without a backend id is created in
//   the backend, oldest first, unless it is in flight already (`flights`, when given: the page's
//   create is sending it). A refusal naming "time_request_pending" links the row to the request of
//   this device the backend holds open for the child (an earlier send whose answer was lost); when
//   the backend holds none of this device's, the row is cancelled locally, as after a refusal
//   naming "time_request_cooldown"; other failures leave it for the next run.
// - `apply_approved_requests`: each approval for this child is applied and recorded in one
//   transaction (store's `apply_approved_request`), then reported with
//   "device_mark_request_applied". When the report fails the next run finds the record and only
//   reports again, so a repeated pass never applies the minutes twice. The reason
//   "manual_adjustment" sets the remaining minutes to the approved value instead of adding them.
//   Answers the sum of the minutes applied in this run.
// - `refresh_pending_requests`: copies final statuses of the child's pending requests.
// - `cleanup_time_requests_daily`: once per local date (after the backend's clean-up succeeded),
//   prunes local requests of earlier days and asks the backend to prune; failures are logged.
// Store calls take the database lock per call; none is held across a request.
#pragma once

#include <cstdint>
#include <string_view>

#include "sync/supabase_client.hpp"

namespace holvanta {

class Clock;
class Database;
class RequestFlights;

SyncExpected<void> retry_unsynced_time_requests(const SyncService& service, Database& db, const Clock& clock,
                                                std::string_view child_id, RequestFlights* flights = nullptr);
SyncExpected<int32_t> apply_approved_requests(const SyncService& service, Database& db, const Clock& clock,
                                              std::string_view child_id);
SyncExpected<void> refresh_pending_requests(const SyncService& service, Database& db, const Clock& clock,
                                            std::string_view child_id);
void cleanup_time_requests_daily(const SyncService& service, Database& db, const Clock& clock);

}  // namespace holvanta
