// The child's time requests: create, change, cancel, list and answer them.
//
// - `create_child_request`: minutes below 1 is "invalid_minutes"; an open request of the active
//   profile (pending, younger than 12 h) is "request_already_pending"; a rejection or cancellation
//   less than 600 s ago is "request_cooldown". Stores the request, then on a paired device creates
//   it in the backend: a backend refusal naming the open request or the cool-down deletes the local
//   row and answers that text; any other failure keeps the row for the sync to send later. Raises
//   the nudge bits and answers the local id.
// - `update_child_request`, `cancel_child_request`: the request must be the active profile's and
//   pending ("request_not_pending"). When the backend knows it, the change goes there first and only
//   while the backend row is pending ("request_already_answered" otherwise, the local row left
//   pending); a failed request answers the client's text and changes nothing. Answer null.
// - `respond_to_request` (parent only): the answer goes to the backend (status "applied" or
//   "rejected") when it knows the request; a backend that already has an answer gives
//   "request_already_answered"; an unreachable backend is logged and the answer is local only.
//   The local answer, the approved minutes and (for a request the backend knows) the record that
//   the approval is applied are written in one transaction, so the minutes are added once however
//   often a request is answered, here or later by the parent in the backend.
// - `get_time_request_state`: {"openRequest", "lastClosed", "cooldownUntil"}, the cool-down's end
//   written in the offset of the stored answer time.
// - `get_pending_requests`: today's pending requests, newest first.
// - `cleanup_old_requests`: deletes the requests of earlier days; the count.
// - `create_cloud_time_request`: a request straight to the backend, without a local row.
// Every command needing the active profile fails with "No active profile" without one; store
// failures answer the store's text. No lock is held across a request. One request is in flight to
// the backend once at a time (`RequestFlights`): create sends a new row unless the
// sync's retry took it first; update, cancel and respond wait for a send in flight to end (and then
// see its backend id), answering "Time request is being sent, try again" when it outlasts any request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/child_requests.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

struct AppHandle;
class AppState;

inline constexpr std::chrono::seconds kRequestCooldown{600};

// The reply of `get_time_request_state`.
struct TimeRequestState {
  std::optional<ChildRequest> open_request;
  std::optional<ChildRequest> last_closed;
  std::optional<std::string> cooldown_until;
};

template <>
struct WireRecord<TimeRequestState> {
  static constexpr std::string_view name = "TimeRequestState";
  static constexpr auto fields = std::tuple{
      wire_field("openRequest", &TimeRequestState::open_request),
      wire_field("lastClosed", &TimeRequestState::last_closed),
      wire_field("cooldownUntil", &TimeRequestState::cooldown_until),
  };
};

// The end of the cool-down after `last_closed` (a rejection or cancellation whose answer time
// reads), written in the answer time's offset, when `now` is before it.
std::optional<std::string> request_cooldown_until(const std::optional<ChildRequest>& last_closed, WallTime now);

Result<Json> create_child_request(const AppHandle& app, AppState& state, const std::optional<std::string>& reason,
                                  int32_t requested_minutes);
Result<Json> update_child_request(const AppHandle& app, AppState& state, int64_t id, int32_t requested_minutes,
                                  const std::optional<std::string>& reason);
Result<Json> cancel_child_request(const AppHandle& app, AppState& state, int64_t id);
Result<Json> respond_to_request(const AppHandle& app, AppState& state, int64_t id, bool approved);
Result<Json> get_time_request_state(const AppHandle& app, AppState& state);
Result<Json> get_pending_requests(const AppHandle& app, AppState& state);
Result<Json> cleanup_old_requests(const AppHandle& app, AppState& state);
Result<Json> create_cloud_time_request(const AppHandle& app, AppState& state, int32_t minutes,
                                       const std::optional<std::string>& reason);

}  // namespace holvanta
