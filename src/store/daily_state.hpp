// Daily state and shared budget: one row of `daily_state_new` per profile and local day, joined
// with the other devices' share of the day from `shared_budget`.
//
// Time comes from the `Clock` passed in ("today" is the day it counts in, util/counted_day.hpp). Every function
// takes the database lock for its own statements; where it reads, recomputes and writes a day it
// holds the lock across all of it, so a concurrent writer's change is never lost in between.
// A failed read is an error, never a zero: a failed sum of used minutes does not grant a budget.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.hpp"
#include "util/budget.hpp"
#include "util/clock.hpp"
#include "util/json_fwd.hpp"

namespace holvanta {

// One day of one profile; the field order is the order of the JSON form.
struct DailyState {
  std::optional<std::string> profile_id;
  std::string date;  // local "%Y-%m-%d"
  double remaining_minutes = 0;
  double extra_minutes = 0;
  double used_minutes = 0;
  double manual_minutes = 0;
  bool is_active = false;
  double off_timer_minutes = 0;  // computed from off_timer_logs on every read, never stored here
  std::optional<double> manual_limit;
  double others_used = 0;
  double others_bonus = 0;
  double day_adjust = 0;

  bool operator==(const DailyState&) const = default;
};

// The JSON form: the twelve camelCase keys in field order ("profileId" and "manualLimit" null
// when absent).
Json daily_state_to_json(const DailyState& day);

Result<std::optional<DailyState>> load_daily_state(Database& db, const Clock& clock, std::string_view profile_id,
                                                   std::string_view date);
// Insert or replace of the stored columns; `profile_id` is the argument, not the record's.
Status save_daily_state(Database& db, std::string_view profile_id, const DailyState& day);
// Today's day, created from the effective limit when missing.
Result<DailyState> today_daily_state(Database& db, const Clock& clock, std::string_view profile_id);
// Closed usage-log minutes of the day plus the open log's minutes up to now (never negative).
Result<double> used_minutes_for_day(Database& db, const Clock& clock, std::string_view profile_id,
                                    std::string_view date);
// Today's weekly-schedule entry when the profile uses the schedule and today's entry is enabled,
// else the daily limit. Prints the "[DB] Effective limit ..." line.
Result<int32_t> effective_daily_limit(Database& db, const Clock& clock, std::string_view profile_id);
// The same choice for `weekday` (0 = Sunday .. 6), without the line.
Result<budget::LimitChoice> limit_on_weekday(Database& db, std::string_view profile_id, int weekday);
Result<double> day_off_timer_minutes(Database& db, const Clock& clock, std::string_view profile_id,
                                     std::string_view date);
// Closes the newest open usage log of any profile at `end` (never before its start). True when a
// log was closed, false when none was open.
Result<bool> close_open_usage_log(Database& db, WallTime end);
// Stores the other devices' figures from the backend's reply to the daily-state push; true when
// they changed. Never fails: a malformed reply or a failed write gives false.
bool store_shared_budget(Database& db, const Clock& clock, std::string_view profile_id, std::string_view date,
                         const Json& reply, double limit);

}  // namespace holvanta
