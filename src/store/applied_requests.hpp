// Approved time requests already applied on this device (`applied_requests`), so that no approval
// is applied twice.
//
// `apply_approved_request` applies an approval and records it in one transaction: either the day
// carries the minutes and the id is recorded, or neither happened.
#pragma once

#include <functional>
#include <string_view>

#include "store/daily_state.hpp"
#include "store/database.hpp"
#include "util/clock.hpp"

namespace holvanta {

// Records are kept this long after their application.
inline constexpr int64_t kAppliedRequestKeepSeconds = 1'209'600;

Result<bool> is_request_applied(Database& db, std::string_view supabase_id);

// In one transaction: when `supabase_id` is already recorded, answers false and changes nothing.
// Otherwise loads today's day of the profile (creating it when missing), lets `change` alter it,
// records the id with applied_at = now (local RFC 3339), drops records older than 14 days, saves
// the day and answers true. An error of `change` or of any statement rolls everything back.
// `change` runs under the database lock: it may call storage functions but nothing slow.
Result<bool> apply_approved_request(Database& db, const Clock& clock, std::string_view supabase_id,
                                    std::string_view profile_id, const std::function<Status(DailyState&)>& change);

}  // namespace holvanta
