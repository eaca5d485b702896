// The daily-state push: today's budget of one profile to the backend, and the other devices'
// share of the day that comes back.
//
// - `daily_state_push_body`: the RPC body (without the token, which the client adds). Minutes that
//   are not finite go out as null; "p_manual_limit_minutes" is left out when the day has none.
// - `push_daily_state`: RPC "device_upsert_daily_state", read by the Success rule. A non-2xx reply
//   that names "PGRST202" or one of the four newer parameters is sent once more without them (an
//   older backend). Every failure is SyncError kind Supabase.
// - `sync_daily_state`: the JOB_BUDGET step: recomputes today's used and remaining minutes and
//   saves the day (`update_day`: one transaction), pushes it, and stores the shared budget of the
//   reply. Answers whether the shared budget changed. A day that cannot be recomputed or saved (its
//   limit cannot be read, the store refuses the write) is a Database error and nothing is pushed.
// - `send_heartbeat`: RPC "device_heartbeat"; callers ignore the result.
// All run on the caller's thread; no lock is held across a network call.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/session_flags.hpp"
#include "sync/supabase_client.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

class Clock;
class Database;
struct DailyState;

Json daily_state_push_body(const DailyState& day, const std::optional<std::string>& child_id, bool is_counting);
// Whether the day counts: active, the session not locked and no idle pause in force.
bool timer_is_counting(const DailyState& day, const SessionFlags& flags);

SyncExpected<Json> push_daily_state(const SupabaseClient& client, const DailyState& day,
                                    const std::optional<std::string>& child_id, const SessionFlags& flags);
SyncExpected<bool> sync_daily_state(const SyncService& service, Database& db, const Clock& clock,
                                    std::string_view profile_id, const SessionFlags& flags);
SbResult<Json> send_heartbeat(const SupabaseClient& client);

}  // namespace holvanta
