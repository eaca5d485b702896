#include "monitor/off_timer.hpp"

#include <algorithm>

#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

std::vector<OffTimerAction> plan_off_timer(const OffTimerPlanInput& in) {
  using Kind = OffTimerAction::Kind;
  std::vector<OffTimerAction> actions;
  bool goes_on = false;
  if (in.open) {
    const OffTimerLog& seg = *in.open;
    if (in.is_break) {
      actions.push_back({Kind::Close, seg.id, {}, in.previous});
    } else if (in.blocked || !in.profile || seg.profile_id != *in.profile) {
      actions.push_back({Kind::Close, seg.id, {}, in.now});
    } else if (seg.date != in.today) {
      const auto start = timefmt::parse_rfc3339(seg.start_time);
      if (start && *start < in.today_start) {
        actions.push_back({Kind::Close, seg.id, {}, in.today_start});
        actions.push_back({Kind::Open, 0, *in.profile, in.today_start});
        return actions;
      }
      // It did not begin before today (the clock went back across midnight): splitting it would
      // book a day that never ran. It ends now, never before its own start.
      actions.push_back({Kind::Close, seg.id, {}, start ? std::max(*start, in.now) : in.now});
    } else {
      goes_on = true;
    }
  }
  if (!in.blocked && !goes_on && in.profile) actions.push_back({Kind::Open, 0, *in.profile, in.now});
  return actions;
}

void run_off_timer_step(Database& db, const OffTimerTick& tick) {
  auto open = open_off_timer_log(db);
  if (!open) {
    log::error(log_target::kSessionGuard, "[SessionGuard] Off-timer tracking failed: {}", open.error().message);
    return;
  }
  OffTimerPlanInput in;
  in.open = *open;
  in.profile = tick.profile;
  in.blocked = tick.blocked;
  in.is_break = tick.is_break;
  in.now = tick.now;
  in.previous = tick.previous;
  in.today = timefmt::local_date(tick.now);
  in.today_start = timefmt::start_of_local_day(tick.now);
  for (const auto& action : plan_off_timer(in)) {
    Status st;
    if (action.kind == OffTimerAction::Kind::Close) {
      st = close_off_timer_log(db, action.id, action.at);
    } else {
      auto inserted = insert_off_timer_log(db, action.profile_id, timefmt::local_date(action.at),
                                           timefmt::to_rfc3339_local(action.at));
      if (!inserted) st = std::unexpected(inserted.error());
    }
    if (!st) {
      log::error(log_target::kSessionGuard, "[SessionGuard] Off-timer tracking failed: {}", st.error().message);
      return;
    }
  }
}

void close_open_off_timer_segment(Database& db, const Clock& clock) {
  auto open = open_off_timer_log(db);
  if (!open) {
    log::error(log_target::kOffTimer, "[OffTimer] Failed to read the open segment: {}", open.error().message);
    return;
  }
  if (!*open) return;
  if (auto st = close_off_timer_log(db, (*open)->id, clock.wall()); !st) {
    log::error(log_target::kOffTimer, "[OffTimer] Failed to close the open segment: {}", st.error().message);
  }
}

}  // namespace holvanta
