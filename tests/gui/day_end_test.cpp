// The whole program on a private desktop ends a child's day itself, whatever its page does: the
// stand-in page here starts the timer and never counts. Three runs, on a 1920 x 1080 screen:
// - hidden mode (the window never shows) in a time zone whose midnight comes half a minute to a
//   minute and a half after the start: the timer running through midnight cuts the old day's usage
//   log there and opens the new day's at the same instant, and the new day, which had a quarter of a
//   minute left, ends within two seconds of that allowance with the window brought up. The other two
//   runs take place while it waits for its midnight, on a second private desktop and in the
//   machine's own time zone;
// - the window shown, then minimised: the day ends within two seconds of the allowance and the
//   window comes back. Its expiry view then covers the whole screen, larger than the window, full
//   screen and above the others, and is put back whole when another client maps a full-screen
//   override-redirect window over it, unmaps it or destroys it;
// - the lock screen, which asks for overlay mode as soon as the page is up: it covers the screen too,
//   each of three times it goes into overlay mode.
// In the first two the page hears "daily-state-changed" "expired" and, as the interface's expiry
// view does, puts the window in overlay mode.
//
//   holvanta_day_end_test <path of holvanta_program_under_test>
#include <signal.h>
#include <stdio.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "gui/desktop_world.hpp"
#include "process_support.hpp"
#include "program_store.hpp"
#include "store/daily_state.hpp"
#include "store/usage_logs.hpp"
#include "support/scoped_env.hpp"
#include "temp_home.hpp"
#include "window_test.hpp"
#include "x11_support.hpp"

using namespace holvanta::guitest;
using namespace std::chrono_literals;
using holvanta::WallTime;

namespace {

constexpr const char* kChild = "day-end-child";
constexpr unsigned long kPageColour = 0xF26C2A;  // the stand-in page's background

std::string shown(WallTime t) { return holvanta::timefmt::to_rfc3339_local(t); }

struct Day {
  bool active = false;
  double used = 0;
  double remaining = 0;
};

std::optional<Day> stored_day(const fs::path& data, const std::string& date) {
  auto conn = holvanta::sql::Connection::open(data / "holvanta.db");
  if (!conn) return std::nullopt;
  (void)conn->set_busy_timeout(2000);
  auto row = conn->query_optional<Day>(
      "SELECT is_active, COALESCE(used_minutes, 0), remaining_minutes FROM daily_state_new WHERE profile_id = ?1 AND "
      "date = ?2",
      [](const holvanta::sql::Statement& s) -> holvanta::Result<Day> {
        Day d;
        HV_ASSIGN(int64_t active, s.int64(0));
        d.active = active == 1;
        HV_ASSIGN(d.used, s.real(1));
        HV_ASSIGN(d.remaining, s.real(2));
        return d;
      },
      kChild, date);
  if (!row || !*row) return std::nullopt;
  return **row;
}

std::optional<std::string> log_date(const fs::path& data, int64_t id) {
  auto conn = holvanta::sql::Connection::open(data / "holvanta.db");
  if (!conn) return std::nullopt;
  (void)conn->set_busy_timeout(2000);
  auto row =
      conn->query_optional<std::string>("SELECT date FROM usage_logs WHERE id = ?1", holvanta::sql::first_text, id);
  if (!row || !*row) return std::nullopt;
  return **row;
}

bool page_heard_expiry(const fs::path& data) {
  auto db = holvanta::open_database(data);
  if (!db) return false;
  auto profiles = holvanta::list_profiles(**db);
  if (!profiles) return false;
  for (const auto& p : *profiles)
    if (p.name == "seen daily-state-changed expired") return true;
  return false;
}

std::optional<StoredUsageLog> open_log(const fs::path& data) {
  for (const auto& l : stored_usage_logs(data))
    if (!l.end) return l;
  return std::nullopt;
}

// The child's profile, its daily limit, and what else a run needs in the store.
bool prepare(const fs::path& data, int32_t limit, const std::function<bool(holvanta::Database&)>& more) {
  auto db = holvanta::open_database(data);
  if (!db || !holvanta::upsert_profile(**db, kChild, "heartbeat", std::nullopt)) return false;
  holvanta::ProfileSettings s;
  s.profile_id = kChild;
  s.daily_limit_minutes = limit;
  return holvanta::save_profile_settings(**db, s).has_value() && more(**db);
}

// A POSIX time zone whose local midnight falls at `midnight`.
std::string zone_with_midnight_at(WallTime midnight) {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(midnight.time_since_epoch()).count() % 86400;
  char buf[32];
  std::snprintf(buf, sizeof buf, "HLV%02lld:%02lld:%02lld", static_cast<long long>(secs / 3600),
                static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60));
  return buf;
}

// The stand-in page's colour over (nearly) the whole screen: measured, not the window's claim.
bool page_on_screen() {
  auto share = colour_share(kPageColour);
  return share && *share > 0.99;
}

// Window "main" covers the whole 1920 x 1080 screen as a full-screen window above the others. A
// window manager may or may not give the screen to a window whose size hints hold it smaller (2
// of 5 tries here): none may.
bool covers_the_screen(DisplayWatch& display) {
  auto max = display.max_size("main");
  return display.mapped("main") == true && display.size("main") == std::pair{1920, 1080} &&
         display.has_states("main", {"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_ABOVE"}) == true &&
         (!max || (max->first >= 1920 && max->second >= 1080)) && page_on_screen();
}

void stop(pid_t agent, Checks& check) {
  kill(agent, SIGTERM);
  check(wait_exit(agent, kStepDeadline).has_value(), "the program ends when asked");
}

// The window shown then minimised, and the lock screen, each with a fresh home on `desktop`.
void other_days(const std::string& program, PrivateDesktop& desktop, DisplayWatch& display, Checks& check) {
  {
    TempHome temp;
    desktop.show_program_data(temp.root);
    const fs::path data = temp.program_data();
    // Twenty seconds left of a 2-minute limit.
    check(prepare(data, 2,
                  [&](holvanta::Database& db) {
                    const WallTime now = std::chrono::system_clock::now();
                    const WallTime earlier = now - 200s;
                    auto id = holvanta::insert_usage_log(db, kChild, holvanta::timefmt::local_date(now),
                                                         holvanta::timefmt::to_rfc3339_local(earlier));
                    return id && holvanta::end_usage_log(db, *id, holvanta::timefmt::to_rfc3339_local(earlier + 100s),
                                                         100.0 / 60.0);
                  }),
          "the store holds the child's profile with 20 s left today");
    const pid_t agent = start_program(program);
    check(display.wait_until([&] { return display.mapped("main") == true; }, kStartDeadline), "the window shows");
    std::optional<StoredUsageLog> counting;
    check(eventually([&] { return (counting = open_log(data)).has_value(); }, 60s), "the page starts the timer");
    check(send_iconify_request("main") && display.wait_until([&] { return display.mapped("main") == false; }, 20s),
          "the window is minimised");
    std::optional<StoredUsageLog> ended;
    check(eventually(
              [&] {
                for (const auto& l : stored_usage_logs(data))
                  if (counting && l.id == counting->id && l.end) ended = l;
                return ended.has_value();
              },
              60s),
          "the usage log is closed when the allowance runs out");
    if (ended && counting) {
      const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(*ended->end - (counting->start + 20s));
      std::cout << "the day ended " << late.count() << " ms after its allowance" << std::endl;
      check(late >= 0ms && late <= 2s, "within two seconds of the allowance");
    }
    auto today = stored_day(data, holvanta::timefmt::local_date(std::chrono::system_clock::now()));
    // The guard closes the log at the tick that sees the allowance gone, up to the two seconds above
    // late: that use is counted, whole seconds of it.
    check(today && !today->active && today->remaining == 0 && today->used >= 2.0 - 1e-9 &&
              today->used <= 2.0 + 2.0 / 60 + 1e-9,
          "the day is ended with its two minutes used, and no more than the seconds it ended late");
    check(display.wait_until([&] { return display.mapped("main") == true; }, kStepDeadline),
          "the agent brings the minimised window back");
    check(eventually([&] { return page_heard_expiry(data); }), "the page hears daily-state-changed expired");

    auto whole = [&] { return covers_the_screen(display); };
    check(display.wait_until(whole, kStepDeadline),
          "the expiry view covers the whole 1920 x 1080 screen, from a 1024 x 768 window, full screen and above");
    {
      ScreenCover cover;
      check(cover.ok() && display.wait_until(page_on_screen, kStepDeadline),
            "a full-screen override-redirect window mapped over it goes under it");
    }
    check(unmap_window("main") && display.wait_until(whole, kStepDeadline),
          "unmapped by another client, it comes back whole");
    check(destroy_window("main") && display.wait_until(whole, kStepDeadline),
          "destroyed by another client, it comes back whole");
    stop(agent, check);
  }

  {
    // The lock screen asks for overlay mode as soon as the page is up, before anything else made
    // the window full screen.
    TempHome temp;
    desktop.show_program_data(temp.root);
    check(prepare(temp.program_data(), 120,
                  [&](holvanta::Database& db) {
                    return holvanta::upsert_profile(db, "locked-child", "locked", {}).has_value();
                  }),
          "the store holds the profile that makes the page show the lock screen");
    const pid_t agent = start_program(program);
    check(display.wait_until([&] { return covers_the_screen(display); }, kStartDeadline),
          "the lock screen covers the whole 1920 x 1080 screen, full screen and above, held to no smaller size");
    // Whether a window held to its size gets the screen is a race it lost in 3 of 5 starts here
    // before: two more tries.
    for (const char* again : {"a second time", "a third time"}) {
      const bool left =
          send_close_request("main") && display.wait_until(
                                            [&] {
                                              return display.size("main") == std::pair{1024, 768} &&
                                                     display.has_states("main", {"_NET_WM_STATE_FULLSCREEN"}) == false;
                                            },
                                            kStepDeadline);
      check(left && send_close_request("main") &&
                display.wait_until([&] { return covers_the_screen(display); }, kStepDeadline),
            std::string("out of overlay mode and back, the lock screen covers the whole screen ") + again);
    }
    stop(agent, check);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A fresh home for each day below.
  WindowTest t(argc, argv, {.home = false, .desktop = true, .desktop_width = 1920, .desktop_height = 1080});
  if (t.failed()) return t.failed();
  Checks check;
  const char* machine_tz = std::getenv("TZ");
  const std::optional<std::string> machine_zone = machine_tz ? std::optional<std::string>(machine_tz) : std::nullopt;

  {
    // Midnight at the first whole minute at least half a minute from now (time texts carry offsets
    // in whole minutes), for this process and the program it starts (which takes its zone from
    // HOLVANTA_TEST_TZ: TZ it ignores). Half a minute is room for the program to start on a loaded
    // machine; the other runs fill the wait.
    const auto started = std::chrono::system_clock::now();
    const WallTime midnight = std::chrono::time_point_cast<std::chrono::minutes>(started + 30s) + 1min;
    holvanta::testing::ScopedTz zone(zone_with_midnight_at(midnight));
    holvanta::testing::ScopedEnv program_zone{{"HOLVANTA_TEST_TZ", zone_with_midnight_at(midnight)}};
    const std::string old_date = holvanta::timefmt::local_date(midnight - 1s);
    const std::string new_date = holvanta::timefmt::local_date(midnight);
    TempHome temp;
    t.desktop->show_program_data(temp.root);
    const fs::path data = temp.program_data();
    check(prepare(data, 2,
                  [&](holvanta::Database& db) {
                    // Hidden mode with a PIN: the window stays hidden from the start.
                    auto hidden = db.lock()->execute(
                        "UPDATE settings SET hidden_mode = 1, onboarding_completed = 1, pin_hash = 'set' WHERE id = 1");
                    // The new day has a quarter of a minute: the parent took the rest away beforehand.
                    holvanta::DailyState next;
                    next.date = new_date;
                    next.extra_minutes = -1.75;
                    next.remaining_minutes = 0.25;
                    return hidden && *hidden == 1 && holvanta::save_daily_state(db, kChild, next).has_value();
                  }),
          "the store holds the child's profile in hidden mode, a 2-minute limit and a new day with 15 s");

    const pid_t agent = start_program(t.program);
    std::optional<StoredUsageLog> before;
    check(eventually([&] { return (before = open_log(data)).has_value(); }, 45s) && before->start < midnight - 2s,
          "the page starts the timer before midnight");
    if (before) {
      std::cout << "the timer started "
                << std::chrono::duration_cast<std::chrono::milliseconds>(before->start - started).count()
                << " ms after midnight was chosen, "
                << std::chrono::duration_cast<std::chrono::milliseconds>(midnight - before->start).count()
                << " ms before it" << std::endl;
    }
    check(t.display->mapped("main") != true, "hidden mode: the window is not shown");

    {
      // Meanwhile the other runs, on a desktop of their own and in the machine's own zone, so that
      // no midnight falls inside them.
      holvanta::testing::ScopedEnv own_zone{{"TZ", machine_zone}, {"HOLVANTA_TEST_TZ", std::nullopt}};
      tzset();
      {
        PrivateDesktop other(1920, 1080);
        std::optional<DisplayWatch> display;
        if (came_up(other)) display.emplace();
        check(display && came_up(*display), "a second private desktop comes up");
        if (display && display->ok()) other_days(t.program, other, *display, check);
      }
      own_zone.restore();
      tzset();
    }

    std::optional<StoredUsageLog> after;
    // Midnight is half a minute to a minute and a half after it was chosen, and may have passed
    // during the other runs: the wait runs to half a minute past it.
    const auto until_past_midnight =
        std::chrono::duration_cast<std::chrono::milliseconds>(midnight - std::chrono::system_clock::now() + 30s);
    check(eventually([&] { return (after = open_log(data)) && after->id != before->id; }, until_past_midnight),
          "past midnight a new usage log is open");
    const auto logs = stored_usage_logs(data);
    if (before && after && !logs.empty()) {
      const auto& cut = logs.front();
      std::cout << "old log " << shown(cut.start) << " to " << (cut.end ? shown(*cut.end) : "open") << ", new log from "
                << shown(after->start) << std::endl;
      check(cut.id == before->id && cut.end == midnight && log_date(data, cut.id) == old_date,
            "the old day's log ends at local midnight");
      check(after->start == midnight && log_date(data, after->id) == new_date,
            "the new day's log starts at the same instant and is dated the new day");
      auto old_day = stored_day(data, old_date);
      check(old_day && !old_day->active && old_day->used > 0, "the old day is rolled up, no longer active");
    }

    // The new day's quarter of a minute runs out 15 s after midnight; the agent ends it itself.
    std::optional<StoredUsageLog> ended;
    const bool closed = eventually(
        [&] {
          for (const auto& l : stored_usage_logs(data))
            if (after && l.id == after->id && l.end) ended = l;
          return ended.has_value();
        },
        60s);
    check(closed, "the new day's log is closed when its allowance runs out");
    if (ended) {
      const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(*ended->end - (midnight + 15s));
      std::cout << "the day ended " << late.count() << " ms after its allowance" << std::endl;
      check(late >= 0ms && late <= 2s, "within two seconds of the allowance");
    }
    auto new_day = stored_day(data, new_date);
    check(new_day && !new_day->active && new_day->remaining == 0, "the new day is ended: not active, nothing left");
    check(t.display->wait_until([&] { return t.display->mapped("main") == true; }, kStepDeadline),
          "the agent brings the hidden window up");
    check(eventually([&] { return page_heard_expiry(data); }), "the page hears daily-state-changed expired");
    stop(agent, check);
  }

  return check.finish();
}
