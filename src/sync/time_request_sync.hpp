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
// - `RequestFlights`: the requests in flight to the backend, shared with the time-request commands;
//   the program's one is a part of the process state (`app.process->part<RequestFlights>()`).
// Store calls take the database lock per call; none is held across a request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "sync/supabase_client.hpp"

namespace holvanta {

class Clock;
class Database;

// Local time requests (by local id) whose exchange with the backend is under way, so that one
// request is never in flight twice: the page's create and the sync's retry never both send it,
// and a change or answer waits until a create in flight has brought back the backend's id.
class RequestFlights {
 public:
  class Claim {
   public:
    Claim(RequestFlights* owner, int64_t id) : owner_(owner), id_(id) {}
    Claim(Claim&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), id_(other.id_) {}
    Claim& operator=(Claim&&) = delete;
    Claim(const Claim&) = delete;
    ~Claim() {
      if (owner_) owner_->release(id_);
    }

   private:
    RequestFlights* owner_;
    int64_t id_;
  };

  // None when the request is in flight already.
  std::optional<Claim> try_claim(int64_t id);
  // Waits up to `wait` for a flight of the request to end; none when it did not.
  std::optional<Claim> claim_within(int64_t id, std::chrono::milliseconds wait);

 private:
  void release(int64_t id);

  std::mutex mu_;
  std::condition_variable ended_;
  std::set<int64_t> ids_;  // guarded by mu_
};

SyncExpected<void> retry_unsynced_time_requests(const SyncService& service, Database& db, const Clock& clock,
                                                std::string_view child_id, RequestFlights* flights = nullptr);
SyncExpected<int32_t> apply_approved_requests(const SyncService& service, Database& db, const Clock& clock,
                                              std::string_view child_id);
SyncExpected<void> refresh_pending_requests(const SyncService& service, Database& db, const Clock& clock,
                                            std::string_view child_id);
void cleanup_time_requests_daily(const SyncService& service, Database& db, const Clock& clock);

}  // namespace holvanta
