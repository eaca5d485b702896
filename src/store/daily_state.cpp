#include "store/daily_state.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "store/database_lock.hpp"
#include "store/profiles.hpp"
#include "store/usage_logs.hpp"
#include "util/budget.hpp"
#include "util/counted_day.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

namespace {
// A member read as a real number; missing or not a number gives 0.
double number_or_zero(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_number()) return 0.0;
  return it->get<double>();
}

struct SharedFigures {
  double used = 0;
  double bonus = 0;
  double adjust = 0;
};

std::optional<SharedFigures> shared_figures(const Json& reply, double limit) {
  if (!reply.is_object()) return std::nullopt;
  auto others = reply.find("others");
  if (others == reply.end() || !others->is_array()) return std::nullopt;
  SharedFigures f;
  for (const auto& e : *others) {
    if (!e.is_object()) continue;
    f.used += number_or_zero(e, "used_minutes");
    double bonus = number_or_zero(e, "extra_minutes");
    auto ml = e.find("manual_limit_minutes");
    bool other_limit = ml != e.end() && ml->is_number() && !budget::manual_adjustment_holds(ml->get<double>(), limit);
    if (!other_limit) bonus += number_or_zero(e, "manual_minutes");
    f.bonus += bonus;
  }
  f.adjust = number_or_zero(reply, "adjust");
  return f;
}

Result<DailyState> read_day_row(const sql::Statement& s) {
  DailyState d;
  HV_ASSIGN(d.date, s.text(0));
  HV_ASSIGN(d.remaining_minutes, s.real(1));
  HV_ASSIGN(std::optional<double> v, s.opt_real(2));
  d.extra_minutes = v.value_or(0.0);
  HV_ASSIGN(v, s.opt_real(3));
  d.used_minutes = v.value_or(0.0);
  HV_ASSIGN(v, s.opt_real(4));
  d.manual_minutes = v.value_or(0.0);
  HV_ASSIGN(d.is_active, s.flag(5));
  HV_ASSIGN(d.manual_limit, s.opt_real(6));
  HV_ASSIGN(d.others_used, s.real(7));
  HV_ASSIGN(d.others_bonus, s.real(8));
  HV_ASSIGN(d.day_adjust, s.real(9));
  return d;
}

}  // namespace

namespace {

// Counting a day: today up to now, another day up to its end (and never past now).
Result<WallTime> counted_until(const Clock& clock, std::string_view date, bool today) {
  const WallTime now = clock.wall();
  if (today) return now;
  HV_ASSIGN(WallTime next, timefmt::start_of_local_day(timefmt::add_days(date, 1)));
  return std::min(now, next);
}

Result<double> used_minutes_until(sql::Connection& conn, std::string_view profile_id, std::string_view date,
                                  WallTime until) {
  HV_ASSIGN(double closed, conn.query_one<double>("SELECT COALESCE(SUM(duration_minutes), 0.0) FROM usage_logs "
                                                  "WHERE profile_id = ?1 AND date = ?2 AND end_time IS NOT NULL",
                                                  sql::first_real, profile_id, date));
  std::optional<std::string> open_start;
  HV_ASSIGN(open_start,
            conn.query_optional<std::string>("SELECT start_time FROM usage_logs WHERE profile_id = ?1 AND date = ?2 "
                                             "AND end_time IS NULL ORDER BY id DESC LIMIT 1",
                                             sql::first_text, profile_id, date));
  double open = 0;
  if (open_start) {
    if (auto start = timefmt::parse_rfc3339(*open_start)) {
      auto secs = std::chrono::duration_cast<std::chrono::seconds>(until - *start).count();
      // A start later than the clock (the wall clock stepped back) counts nothing rather than
      // handing minutes back.
      open = secs > 0 ? static_cast<double>(secs) / 60.0 : 0.0;
    }
  }
  return closed + open;
}

Result<int32_t> limit_of_day(Database& db, const Clock& clock, std::string_view profile_id, std::string_view date,
                             bool today) {
  if (today) return effective_daily_limit(db, clock, profile_id);
  HV_ASSIGN(int64_t day, timefmt::day_number(date));
  HV_ASSIGN(budget::LimitChoice limit, limit_on_weekday(db, profile_id, timefmt::weekday_of_day_number(day)));
  return limit.minutes;
}

// The steps of `update_day`, on a held connection; `change` null reads only.
Result<std::optional<UpdatedDay>> change_day(Database& db, const Clock& clock, std::string_view profile_id,
                                             std::string_view date, DayUpdate how, const DayChange* change) {
  auto hold = db.lock();
  const bool today = date == counted_today(clock);
  HV_ASSIGN(const WallTime until, counted_until(clock, date, today));
  UpdatedDay out;
  auto limit = [&]() -> Result<int32_t> {
    if (!out.limit) {
      HV_ASSIGN(out.limit, limit_of_day(db, clock, profile_id, date, today));
    }
    return *out.limit;
  };

  HV_ASSIGN(std::optional<DailyState> stored,
            hold->query_optional<DailyState>(
                "SELECT d.date, d.remaining_minutes, d.extra_minutes, d.used_minutes, d.manual_minutes, "
                "d.is_active, d.manual_limit, COALESCE(s.others_used, 0), COALESCE(s.others_bonus, 0), "
                "COALESCE(s.day_adjust, 0) FROM daily_state_new d LEFT JOIN shared_budget s "
                "ON s.profile_id = d.profile_id AND s.date = d.date WHERE d.profile_id = ?1 AND d.date = ?2",
                read_day_row, profile_id, date));
  if (stored) {
    out.day = std::move(*stored);
    out.day.profile_id = std::string(profile_id);
    HV_ASSIGN(out.day.off_timer_minutes, off_timer_minutes_for_day(hold.conn(), profile_id, date, until));
    if (today && out.day.manual_limit) {
      HV_ASSIGN(int32_t now_limit, limit());
      if (!budget::manual_adjustment_holds(out.day.manual_limit, now_limit)) {
        log::info(log_target::kStorageDatabase,
                  "[DailyState] limit changed {} -> {} after a manual adjustment of {:.1f} min; dropping it",
                  *out.day.manual_limit, now_limit, out.day.manual_minutes);
        out.day.manual_minutes = 0;
        out.day.manual_limit.reset();
        out.day.remaining_minutes = budget::remaining_minutes(out.day, static_cast<double>(now_limit));
        HV_CHECK(save_daily_state(db, profile_id, out.day));
      }
    }
  } else {
    if (!how.create || !today) return std::optional<UpdatedDay>{};
    HV_ASSIGN(int32_t fresh_limit, limit());
    out.day.profile_id = std::string(profile_id);
    out.day.date = std::string(date);
    out.day.remaining_minutes = static_cast<double>(fresh_limit);
    HV_CHECK(save_daily_state(db, profile_id, out.day));
    HV_ASSIGN(out.day.off_timer_minutes, off_timer_minutes_for_day(hold.conn(), profile_id, date, until));
  }

  if (how.recount == Recount::Everything || how.recount == Recount::UsedMinutes) {
    HV_ASSIGN(out.day.used_minutes, used_minutes_until(hold.conn(), profile_id, date, until));
  }
  if (how.recount == Recount::Everything || how.recount == Recount::RemainingMinutes) {
    HV_ASSIGN(int32_t day_limit, limit());
    out.day.remaining_minutes = budget::remaining_minutes(out.day, static_cast<double>(day_limit));
  }
  if (!change) return std::optional<UpdatedDay>(std::move(out));
  HV_ASSIGN(DayWrite write, (*change)(out.day, out.limit));
  if (write == DayWrite::Save) HV_CHECK(save_daily_state(db, profile_id, out.day));
  return std::optional<UpdatedDay>(std::move(out));
}

}  // namespace

Result<std::optional<UpdatedDay>> update_day(Database& db, const Clock& clock, std::string_view profile_id,
                                             std::string_view date, DayUpdate how, const DayChange& change) {
  return db.transaction(
      [&](sql::Connection&) { return change_day(db, clock, profile_id, date, how, change ? &change : nullptr); });
}

Result<std::optional<UpdatedDay>> read_day(Database& db, const Clock& clock, std::string_view profile_id,
                                           std::string_view date, DayUpdate how) {
  return change_day(db, clock, profile_id, date, how, nullptr);
}

Result<std::optional<DailyState>> load_daily_state(Database& db, const Clock& clock, std::string_view profile_id,
                                                   std::string_view date) {
  HV_ASSIGN(std::optional<UpdatedDay> read, read_day(db, clock, profile_id, date, {.recount = Recount::Nothing}));
  if (!read) return std::optional<DailyState>{};
  return std::optional<DailyState>(std::move(read->day));
}

Status save_daily_state(Database& db, std::string_view profile_id, const DailyState& d) {
  auto hold = db.lock();
  HV_CHECK(hold->execute(
      "INSERT OR REPLACE INTO daily_state_new (profile_id, date, remaining_minutes, extra_minutes, used_minutes, "
      "manual_minutes, is_active, manual_limit) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      profile_id, d.date, d.remaining_minutes, d.extra_minutes, d.used_minutes, d.manual_minutes, d.is_active,
      d.manual_limit));
  return {};
}

Result<DailyState> today_daily_state(Database& db, const Clock& clock, std::string_view profile_id) {
  HV_ASSIGN(std::optional<UpdatedDay> read,
            read_day(db, clock, profile_id, counted_today(clock), {.create = true, .recount = Recount::Nothing}));
  if (!read) return fail(kNoRowsText, ErrorKind::NoRows);  // today is created when missing
  return std::move(read->day);
}

Result<double> used_minutes_for_day(Database& db, const Clock& clock, std::string_view profile_id,
                                    std::string_view date) {
  auto hold = db.lock();
  return used_minutes_until(hold.conn(), profile_id, date, clock.wall());
}

Result<int32_t> effective_daily_limit(Database& db, const Clock& clock, std::string_view profile_id) {
  int weekday = counted_weekday(clock);
  HV_ASSIGN(budget::LimitChoice limit, limit_on_weekday(db, profile_id, weekday));
  // Every read of the budget asks for it, several times a minute: kept at the level that is not printed.
  log::debug(log_target::kStorageDatabase, "[DB] Effective limit for profile {} (day={}): {}m ({})", profile_id,
             weekday, limit.minutes, limit.from_schedule ? "Weekly" : "Daily fallback");
  return limit.minutes;
}

Result<budget::LimitChoice> limit_on_weekday(Database& db, std::string_view profile_id, int weekday) {
  auto hold = db.lock();
  HV_ASSIGN(ProfileSettings settings, load_profile_settings(db, profile_id));
  std::vector<WeeklyScheduleEntry> entries;
  if (settings.use_weekly_schedule) {
    HV_ASSIGN(entries, load_weekly_schedule(db, profile_id));
  }
  return budget::effective_limit(settings.daily_limit_minutes, settings.use_weekly_schedule, entries, weekday);
}

Result<double> day_off_timer_minutes(Database& db, const Clock& clock, std::string_view profile_id,
                                     std::string_view date) {
  auto hold = db.lock();
  return off_timer_minutes_for_day(hold.conn(), profile_id, date, clock.wall());
}

Result<bool> close_open_usage_log(Database& db, WallTime end) {
  auto hold = db.lock();
  HV_ASSIGN(std::optional<int64_t> id, open_usage_log_id(db));
  if (!id) return false;
  HV_ASSIGN(std::optional<std::string> start_text, usage_log_start_time(db, *id));
  if (!start_text) return true;
  auto start = timefmt::parse_rfc3339(*start_text);
  if (!start) return fail(fmt::format("Failed to parse start time: {}", start.error().message), ErrorKind::Parse);
  WallTime at = std::max(end, *start);
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(at - *start).count();
  double minutes = secs > 0 ? static_cast<double>(secs) / 60.0 : 0.0;
  HV_CHECK(end_usage_log(db, *id, timefmt::to_rfc3339_local(at), minutes));
  return true;
}

bool store_shared_budget(Database& db, const Clock& clock, std::string_view profile_id, std::string_view date,
                         const Json& reply, double limit) {
  auto figures = shared_figures(reply, limit);
  if (!figures) return false;

  auto hold = db.lock();  // held through the rewrite of the day
  auto stored = hold->query_optional<SharedFigures>(
      "SELECT others_used, others_bonus, day_adjust FROM shared_budget WHERE profile_id = ?1 AND date = ?2",
      [](const sql::Statement& s) -> Result<SharedFigures> {
        SharedFigures f;
        HV_ASSIGN(f.used, s.real(0));
        HV_ASSIGN(f.bonus, s.real(1));
        HV_ASSIGN(f.adjust, s.real(2));
        return f;
      },
      profile_id, date);
  if (stored && *stored) {
    const SharedFigures& old = **stored;
    if (std::fabs(old.used - figures->used) < 0.01 && std::fabs(old.bonus - figures->bonus) < 0.01 &&
        std::fabs(old.adjust - figures->adjust) < 0.01) {
      return false;
    }
  }

  auto written = db.transaction([&](sql::Connection& c) -> Status {
    HV_CHECK(
        c.execute("INSERT INTO shared_budget (profile_id, date, others_used, others_bonus, day_adjust) "
                  "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(profile_id, date) DO UPDATE SET "
                  "others_used = excluded.others_used, others_bonus = excluded.others_bonus, "
                  "day_adjust = excluded.day_adjust",
                  profile_id, date, figures->used, figures->bonus, figures->adjust));
    HV_CHECK(c.execute("DELETE FROM shared_budget WHERE date < ?1", date));
    return {};
  });
  if (!written) {
    log::warn(log_target::kSupabaseSync, "[Sync] could not store shared budget: {}", written.error().message);
    return false;
  }
  log::info(log_target::kSupabaseSync,
            "[Sync] child's other devices today: used {:.1f} min, bonus {:.1f} min; borrowed {:+.1f} min",
            figures->used, figures->bonus, figures->adjust);

  // The day's remaining minutes follow the new figures; the figures stay stored when they cannot.
  if (auto day = update_day(db, clock, profile_id, date, {.recount = Recount::RemainingMinutes}, save_as_recounted);
      !day) {
    log::warn(log_target::kSupabaseSync, "[Sync] could not recompute the day after the shared budget: {}",
              day.error().message);
  }
  return true;
}

}  // namespace holvanta
