// Daily state and shared budget: one row of `daily_state_new` per profile and local day, joined
// with the other devices' share of the day from `shared_budget`.
//
// Time comes from the `Clock` passed in ("today" is the day it counts in, util/counted_day.hpp). Every function
// takes the database lock for its own statements; a day's figures are changed only by `update_day`,
// which reads, recomputes and writes the day in one transaction, so a concurrent writer's change is
// never lost in between. A failed read is an error, never a zero: a failed sum of used minutes does
// not grant a budget.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.hpp"
#include "util/budget.hpp"
#include "util/clock.hpp"
#include "util/wire.hpp"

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

template <>
struct WireRecord<DailyState> {
  static constexpr std::string_view name = "DailyState";
  static constexpr auto fields = std::tuple{
      wire_field("profileId", &DailyState::profile_id),
      wire_field("date", &DailyState::date),
      wire_field("remainingMinutes", &DailyState::remaining_minutes),
      wire_field("extraMinutes", &DailyState::extra_minutes),
      wire_field("usedMinutes", &DailyState::used_minutes),
      wire_field("manualMinutes", &DailyState::manual_minutes),
      wire_field("isActive", &DailyState::is_active),
      wire_field("offTimerMinutes", &DailyState::off_timer_minutes),
      wire_field("manualLimit", &DailyState::manual_limit),
      wire_field("othersUsed", &DailyState::others_used),
      wire_field("othersBonus", &DailyState::others_bonus),
      wire_field("dayAdjust", &DailyState::day_adjust),
  };
};

inline Json daily_state_to_json(const DailyState& day) { return wire_json(day); }

// Changing a day. `update_day` is the one way a day's figures change: in one transaction it loads
// the profile's day of `date`, brings its figures up to date, hands it to the caller's change and
// saves what the change made of it. The caller says what changes; the store holds the lock.
// 1. The row of `date`. A missing day is created from today's limit, as `today_daily_state`
//    creates it, when `how.create` and `date` is today; otherwise nothing is written and the
//    answer is none (the change is not called).
// 2. Today's manual adjustment is dropped when today's limit moved away from it, as
//    `load_daily_state` drops it.
// 3. `how.recount`:
//    - Everything: the used minutes from the usage logs (those of an earlier day up to its end),
//      the day's limit (today's effective limit; for another day its weekday's limit, read without
//      the "[DB] Effective limit" line) and the remaining minutes by the formula;
//    - UsedMinutes: the used minutes only; no limit is read and the remaining minutes stay;
//    - RemainingMinutes: the remaining minutes only, by the formula from the used minutes as
//      stored (figures that came from elsewhere changed, not the day's use);
//    - Nothing: the figures as stored.
// 4. `change(day, limit)`, where `limit` is the day's limit when it was read (always with
//    Everything and RemainingMinutes). It runs inside the transaction: the store functions it calls join it. It answers
//    Save, Keep (nothing more is written) or an error.
// 5. Save.
// Any error (a read, a limit that cannot be read, the change's, a save) rolls the whole update
// back and is the answer.
enum class Recount { Everything, UsedMinutes, RemainingMinutes, Nothing };
struct DayUpdate {
  bool create = false;
  Recount recount = Recount::Everything;
};
enum class DayWrite { Save, Keep };
using DayChange = std::function<Result<DayWrite>(DailyState& day, std::optional<int32_t> limit)>;
struct UpdatedDay {
  DailyState day;                // as saved, or as it stood when the change kept it
  std::optional<int32_t> limit;  // the day's limit, when it was read
};
Result<std::optional<UpdatedDay>> update_day(Database& db, const Clock& clock, std::string_view profile_id,
                                             std::string_view date, DayUpdate how, const DayChange& change);
// The change that saves the day as step 3 brought it up to date.
inline Result<DayWrite> save_as_recounted(DailyState&, std::optional<int32_t>) { return DayWrite::Save; }
// The day as `update_day` would hand it to a change, read under one hold: nothing is written but
// what the readers below write (a stale manual adjustment dropped; today created when `how.create`).
Result<std::optional<UpdatedDay>> read_day(Database& db, const Clock& clock, std::string_view profile_id,
                                           std::string_view date, DayUpdate how);

// The row as stored (today's stale manual adjustment dropped and saved).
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
