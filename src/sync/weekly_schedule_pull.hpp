// The weekly schedule pull: the parent's per-weekday limits of one profile, from the configuration
// reply (the one the caller already fetched, or a fresh fetch).
//
// Each element of "weekly_schedule" writes (day_of_week, limit_minutes, enabled) with the reply's
// defaults (day 0, 120 minutes, enabled) for missing or mistyped values; when "settings" turns the
// schedule on, every weekday the array did not name is filled in with 120 minutes, enabled. Rows
// are never deleted. An element whose day is not a weekday (0..6) is logged and set aside; the
// elements after it are still written. A storage failure ends the pull (rows written stay).
// Answers the entries written, in order.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "store/profiles.hpp"
#include "sync/supabase_client.hpp"
#include "util/json.hpp"

namespace holvanta {

class Database;

SyncExpected<std::vector<WeeklyScheduleEntry>> pull_weekly_schedule(const SyncService& service, Database& db,
                                                                    std::string_view profile_id,
                                                                    const std::optional<Json>& reply);
// The same from a configuration reply in hand (read where it is, never copied).
SyncExpected<std::vector<WeeklyScheduleEntry>> write_weekly_schedule(Database& db, std::string_view profile_id,
                                                                     const Json& reply);

}  // namespace holvanta
