#include "monitor/session_guard.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "support/at.hpp"
#include "unit/monitor/monitor_fixture.hpp"

namespace holvanta {
namespace {

using testing::last;

using namespace std::chrono_literals;

class SessionGuardTest : public testing::MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    guard_ = std::make_unique<SessionGuard>(GuardContext{*state_, clock_, platform_, flags_, effects_});
  }

  void lock_screen(bool locked) {
    platform_.set([&](FakePlatform::Answers& a) { a.session = SessionState{locked, true}; });
  }
  void tick(std::chrono::nanoseconds after = 1s) {
    clock_.advance(after);
    guard_->tick();
  }
  void set_idle(double seconds) {
    platform_.set([&](FakePlatform::Answers& a) { a.idle_seconds = seconds; });
  }
  // No input for `seconds` from the last tick on: the idle time grows with the clock, a tick a second.
  void no_input_for(int seconds) {
    for (int i = 1; i <= seconds; ++i) {
      set_idle(i);
      tick();
    }
  }
  void idle_settings(bool pause, int32_t seconds, bool eye_break = false) {
    auto s = load_profile_settings(db(), child_);
    ASSERT_TRUE(s);
    s->pause_on_idle = pause;
    s->idle_pause_seconds = seconds;
    s->eye_break_reminder = eye_break;
    ASSERT_TRUE(save_profile_settings(db(), *s));
  }

  std::unique_ptr<SessionGuard> guard_;
};

TEST_F(SessionGuardTest, LockClosesTheLogAtTheLockTickAndUnlockOpensANewOne) {
  start_timer();
  const std::string started = now_text();
  tick();
  lock_screen(true);
  tick();
  const std::string locked_at = now_text();
  EXPECT_EQ(open_logs(), 0);
  EXPECT_EQ(closed_logs(), std::vector<std::string>{started + ".." + locked_at});
  EXPECT_TRUE(flags_.os_session_locked.load());

  for (int i = 0; i < 5; ++i) tick();  // while it stays locked nothing more happens
  EXPECT_EQ(open_logs(), 0);
  EXPECT_EQ(effects_.events("session-lock-changed"), std::vector<Json>{Json(true)});

  lock_screen(false);
  tick();
  EXPECT_EQ(open_log_start(), now_text());
  EXPECT_EQ(effects_.events("session-lock-changed"), (std::vector<Json>{Json(true), Json(false)}));
  EXPECT_EQ(effects_.calls("budget-push"), 2);
  EXPECT_TRUE(log_.has("[SessionGuard] OS session locked"));
  EXPECT_TRUE(log_.has("[SessionGuard] Timer counting again"));
}

TEST_F(SessionGuardTest, TheLockProbeCountsALockScreenInFrontAndASessionOffTheConsole) {
  struct Case {
    std::optional<SessionState> session;
    std::string front;
    bool locked;
  } cases[] = {
      {SessionState{false, true}, "org.example.editor", false},
      {SessionState{true, true}, "", true},
      {SessionState{false, false}, "", true},
      {SessionState{false, true, true}, "", true},  // about to sleep
      {SessionState{false, true}, "com.apple.loginwindow", true},
      {std::nullopt, "com.apple.ScreenSaver.Engine", true},
      {std::nullopt, "", false},
  };
  for (const auto& c : cases) {
    platform_.set([&](FakePlatform::Answers& a) {
      a.session = c.session;
      a.frontmost = c.front.empty() ? std::nullopt : std::optional(FrontmostApp{c.front, "Name", "", 77});
    });
    EXPECT_EQ(probe_os_session_locked(platform_), c.locked) << c.front;
  }
  // The watchers' tick passes what the activity monitor saw in front; the desktop is not asked again.
  platform_.set([&](FakePlatform::Answers& a) {
    a.session = SessionState{false, true};
    a.frontmost = FrontmostApp{"com.apple.loginwindow", "Name", "", 77};
  });
  EXPECT_FALSE(probe_os_session_locked(platform_, false));
  platform_.set([&](FakePlatform::Answers& a) { a.frontmost = FrontmostApp{"org.example.editor", "Name", "", 77}; });
  EXPECT_TRUE(probe_os_session_locked(platform_, true));
  platform_.set([&](FakePlatform::Answers& a) { a.session = SessionState{true, true}; });
  EXPECT_TRUE(probe_os_session_locked(platform_, false)) << "a locked session stays locked whatever is in front";
}

// logind's LockedHint alone, with no screen locker showing the lock, is a flag the child may set:
// input while it stands is someone using the machine and is counted; a flag that stands 3 s without
// input is believed, from when it was first seen.
TEST_F(SessionGuardTest, ALockOnlyTheFlagClaimsHoldsOnlyWhileNobodyUsesTheMachine) {
  idle_settings(false, 300);
  const auto flag_only = [&](bool on) {
    platform_.set([&](FakePlatform::Answers& a) { a.session = SessionState{on, true, false, on}; });
  };
  start_timer();
  const std::string started = now_text();
  tick();
  flag_only(true);
  for (int i = 0; i < 5; ++i) {
    set_idle(0.2);  // the child keeps typing
    tick();
  }
  EXPECT_EQ(open_logs(), 1);
  EXPECT_EQ(open_log_start(), started) << "use under the flag was not counted";
  EXPECT_TRUE(effects_.events("session-lock-changed").empty());
  EXPECT_EQ(log_.count_containing("[SessionGuard] The session is marked locked, but no screen locker is active and "
                                  "input arrives: counted as use"),
            1u);
  set_idle(60);  // and once the child stops, the contradicted flag still counts as use
  for (int i = 0; i < 5; ++i) tick();
  EXPECT_EQ(open_log_start(), started);

  flag_only(false);
  tick();
  const std::string flagged = [&] {
    flag_only(true);
    set_idle(10);
    tick();
    return now_text();
  }();
  for (int i = 1; i <= 3; ++i) {
    set_idle(10 + i);
    tick();
  }
  EXPECT_EQ(closed_logs(), std::vector<std::string>{started + ".." + flagged})
      << "a quiet flag is believed from its start";
  EXPECT_EQ(effects_.events("session-lock-changed"), std::vector<Json>{Json(true)});
  set_idle(0.1);
  tick();
  EXPECT_EQ(open_log_start(), now_text()) << "input under a believed flag is use again";
  EXPECT_EQ(effects_.events("session-lock-changed"), (std::vector<Json>{Json(true), Json(false)}));
}

TEST_F(SessionGuardTest, ASleepOfMoreThanThirtySecondsCutsAtThePreviousTickButAStallIsCounted) {
  struct Case {
    std::chrono::seconds pause;
    bool asleep;  // the machine slept, rather than the agent being stopped while it ran
    bool locked;
    bool cut;
  } cases[] = {
      {30s, false, false, false}, {31s, false, false, false},  // a stall: the session went on
      {1h, false, false, false},                               // stopped for an hour: the hour is use
      {31s, true, false, true},   {40min, true, false, true},
      {40min, true, true, true},  // locked across the sleep: cut and no resume
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pause.count()) + (c.asleep ? "s asleep" : "s stalled"));
    exec("DELETE FROM usage_logs");
    lock_screen(false);
    tick();
    start_timer();
    const std::string started = now_text();
    tick();
    const std::string before = now_text();
    lock_screen(c.locked);
    if (c.asleep) {
      clock_.sleep(c.pause);
      guard_->tick();
    } else {
      tick(c.pause);
    }
    if (!c.cut) {
      EXPECT_EQ(open_logs(), 1);
      EXPECT_EQ(open_log_start(), started);
      auto used = used_minutes_for_day(db(), clock_, child_, timefmt::local_date(clock_.wall()));
      ASSERT_TRUE(used);
      EXPECT_NEAR(*used, static_cast<double>((c.pause + 1s).count()) / 60.0, 1e-9);
      continue;
    }
    EXPECT_EQ(closed_logs(), std::vector<std::string>{started + ".." + before});
    if (c.locked) {
      EXPECT_EQ(open_logs(), 0);
    } else {
      EXPECT_EQ(open_log_start(), now_text());
    }
  }
  EXPECT_EQ(log_.count_containing("gap since last tick (sleep), cut the timer at the last tick"), 3u);
  EXPECT_EQ(log_.count_containing("[SessionGuard] 31s stall since last tick"), 1u);
  EXPECT_EQ(log_.count_containing("[SessionGuard] 3600s stall since last tick"), 1u);
}

TEST_F(SessionGuardTest, AWallClockStepCutsAtTheLastTickAndNeverCountsBackwards) {
  for (std::chrono::seconds step : {-3600s, 9s, 7200s}) {  // back, a small forward jump, a large one
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::seconds>(step).count());
    exec("DELETE FROM usage_logs");
    tick();
    start_timer();
    const std::string started = now_text();
    tick();
    const std::string before = now_text();
    clock_.step_wall(step);
    tick();
    EXPECT_EQ(closed_logs(), std::vector<std::string>{started + ".." + before});
    EXPECT_EQ(open_log_start(), now_text());
    EXPECT_GE(real("SELECT MIN(duration_minutes) FROM usage_logs WHERE end_time IS NOT NULL"), 0.0);
  }
  EXPECT_EQ(log_.count_containing("[SessionGuard] Clock changed"), 3u);
}

TEST_F(SessionGuardTest, AFailedCutOrResumeIsRetriedOnTheNextTickWithItsOriginalTime) {
  start_timer();
  const std::string started = now_text();
  tick();
  fail_writes("usage_logs", "UPDATE");
  lock_screen(true);
  tick();
  const std::string locked_at = now_text();
  EXPECT_EQ(open_logs(), 1);
  EXPECT_TRUE(log_.has("[SessionGuard] Failed to suspend the timer: injected failure"));
  heal();
  tick();
  tick();
  EXPECT_EQ(closed_logs(), std::vector<std::string>{started + ".." + locked_at});  // no locked time charged

  fail_writes("usage_logs", "INSERT");
  lock_screen(false);
  tick();
  const std::string unlocked_at = now_text();
  EXPECT_EQ(open_logs(), 0);
  EXPECT_TRUE(log_.has("[SessionGuard] Failed to resume the timer: injected failure"));
  heal();
  tick();
  EXPECT_EQ(open_log_start(), unlocked_at);  // no use left uncounted
}

TEST_F(SessionGuardTest, ALogOpenedWhileLockedIsCutAtTheLock) {
  start_timer();
  tick();
  lock_screen(true);
  tick();
  tick();
  // A timer command that read the lock flag just before the lock opens a log behind the guard.
  ASSERT_TRUE(insert_usage_log(db(), child_, timefmt::local_date(clock_.wall()), now_text()));
  const std::string opened = now_text();
  tick();
  EXPECT_EQ(open_logs(), 0);
  EXPECT_EQ(last(closed_logs()), opened + ".." + opened);  // never ends before it starts
}

TEST_F(SessionGuardTest, AStoppedTimerIsNotOpenedOnUnlock) {
  tick();
  lock_screen(true);
  tick();
  lock_screen(false);
  tick();
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs"), 0);
}

TEST_F(SessionGuardTest, WithoutAProfileLockChangesAndTheHeartbeatGoOnAndTheIdlePauseIsLifted) {
  state_->active_profile_id->set(std::nullopt);
  flags_.idle_paused = true;
  lock_screen(true);
  tick(10s);
  EXPECT_FALSE(flags_.idle_paused.load());
  EXPECT_EQ(effects_.events("idle-pause-changed"), std::vector<Json>{Json(false)});
  EXPECT_EQ(effects_.events("session-lock-changed"), std::vector<Json>{Json(true)});
  EXPECT_EQ(text("SELECT app_heartbeat_at FROM settings WHERE id = 1"), now_text());
}

TEST_F(SessionGuardTest, TheHeartbeatTouchesOpenLogsEveryTenSecondsEvenAfterTheClockGoesBack) {
  start_timer();
  tick(9s);
  EXPECT_EQ(text("SELECT last_seen_at FROM usage_logs"), std::nullopt);
  tick(1s);
  EXPECT_EQ(text("SELECT last_seen_at FROM usage_logs"), now_text());
  EXPECT_EQ(text("SELECT app_heartbeat_at FROM settings WHERE id = 1"), now_text());
  EXPECT_EQ(count("SELECT COUNT(*) FROM off_timer_logs WHERE end_time IS NULL"), 0);  // the timer counts

  clock_.step_wall(-1h);
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(text("SELECT app_heartbeat_at FROM settings WHERE id = 1"), now_text());
}

TEST_F(SessionGuardTest, TheHeartbeatCommitsItsWritesTogetherOnceEveryTenSeconds) {
  start_timer();
  tick(9s);
  int commits = 0;
  sqlite3_commit_hook(
      db().lock().conn().raw(), [](void* n) { return ++*static_cast<int*>(n), 0; }, &commits);
  tick(1s);
  sqlite3_commit_hook(db().lock().conn().raw(), nullptr, nullptr);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(text("SELECT last_seen_at FROM usage_logs"), now_text());
  EXPECT_EQ(text("SELECT app_heartbeat_at FROM settings WHERE id = 1"), now_text());
}

TEST_F(SessionGuardTest, TheIdleThresholdIsClampedAndItsChangesLogged) {
  struct Case {
    int32_t stored;
    const char* line;
  } cases[] = {{5, "[SessionGuard] Idle pause on (10s)"},
               {7200, "[SessionGuard] Idle pause on (3600s)"},
               {45, "[SessionGuard] Idle pause on (45s)"}};
  for (const auto& c : cases) {
    idle_settings(true, c.stored);
    tick(10s);
    EXPECT_TRUE(log_.has(c.line)) << c.stored;
  }
  idle_settings(true, 45, /*eye_break=*/true);
  tick(10s);
  EXPECT_TRUE(log_.has("[SessionGuard] Eye break reminder on"));
}

// Idle pause: T = 300 unless a case says otherwise.
TEST_F(SessionGuardTest, IdleAtTheThresholdPausesFromTheLastInputUnlessMediaPlays) {
  struct Case {
    const char* name;
    double idle;
    std::optional<std::string> holder;  // executable of a display-sleep assertion holder
    bool paused;
  } cases[] = {
      {"below the threshold", 299, std::nullopt, false},
      {"at the threshold", 300, std::nullopt, true},
      {"a player keeps the child present", 300, "/usr/bin/vlc", false},
      {"a browser helper by prefix", 300, "/opt/google/chrome/Google Chrome Canary", false},
      {"not a media owner", 300, "/usr/bin/tvserver", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM usage_logs");
    flags_.idle_paused = false;
    effects_.clear();
    guard_ = std::make_unique<SessionGuard>(GuardContext{*state_, clock_, platform_, flags_, effects_});
    idle_settings(true, 300);
    platform_.set([&](FakePlatform::Answers& a) {
      a.idle_seconds = 0;
      a.assertion_holders = std::vector<PowerAssertionHolder>{};
      if (c.holder) a.assertion_holders->push_back({900, *c.holder});
    });
    start_timer();
    const std::string started = now_text();
    for (int i = 0; i < 30; ++i) tick(20s);  // ten minutes of use
    no_input_for(static_cast<int>(c.idle));
    EXPECT_EQ(flags_.idle_paused.load(), c.paused);
    if (!c.paused) {
      EXPECT_EQ(open_log_start(), started);
      if (c.holder) {
        set_idle(c.idle + 3);
        tick(3s);  // the assertions are read again, the owner named once
        set_idle(c.idle + 6);
        tick(3s);
        EXPECT_FALSE(flags_.idle_paused.load());
      }
      continue;
    }
    const std::string idle_start = text_at(clock_.wall() - 300s);
    EXPECT_EQ(last(closed_logs()), started + ".." + idle_start);
    EXPECT_EQ(effects_.events("idle-pause-changed"), std::vector<Json>{Json(true)});
    EXPECT_EQ(effects_.calls("indicator-shown"), 1);
    EXPECT_EQ(effects_.calls("budget-push"), 1);
  }
  EXPECT_EQ(log_.count_containing("but media is playing: vlc"), 1u);
  EXPECT_EQ(log_.count_containing("but media is playing: google chrome canary"), 1u);
}

TEST_F(SessionGuardTest, InputAgainEndsThePauseButThreeSecondsOfIdleDoNot) {
  idle_settings(true, 10);
  start_timer();
  tick();
  no_input_for(10);
  ASSERT_TRUE(flags_.idle_paused.load());
  set_idle(3);
  tick();
  EXPECT_TRUE(flags_.idle_paused.load());
  EXPECT_EQ(open_logs(), 0);
  set_idle(2);
  tick();
  EXPECT_FALSE(flags_.idle_paused.load());
  EXPECT_EQ(open_log_start(), now_text());
  EXPECT_EQ(effects_.calls("indicator-resumed"), 1);
  EXPECT_TRUE(log_.has("[SessionGuard] Input again, idle pause over"));
}

TEST_F(SessionGuardTest, ALockWhilePausedLiftsThePauseAndOpensNothingUntilUnlock) {
  idle_settings(true, 10);
  start_timer();
  tick();
  no_input_for(10);
  ASSERT_TRUE(flags_.idle_paused.load());
  lock_screen(true);
  tick();
  EXPECT_FALSE(flags_.idle_paused.load());
  EXPECT_EQ(open_logs(), 0);
  set_idle(0);
  lock_screen(false);
  tick();
  EXPECT_EQ(open_log_start(), now_text());
}

TEST_F(SessionGuardTest, SwitchingTheIdlePauseOffWhilePausedCountsAgain) {
  idle_settings(true, 10);
  start_timer();
  tick();
  no_input_for(10);
  ASSERT_TRUE(flags_.idle_paused.load());
  idle_settings(false, 10);
  tick(10s);
  EXPECT_FALSE(flags_.idle_paused.load());
  EXPECT_EQ(open_log_start(), now_text());
  EXPECT_TRUE(log_.has("[SessionGuard] Idle pause off, timer counting again"));
}

TEST_F(SessionGuardTest, AnUnreadableIdleTimeChangesNothing) {
  idle_settings(true, 10);
  start_timer();
  for (auto idle : {std::optional<double>(-1), std::optional<double>(INFINITY), std::optional<double>(1e300),
                    std::optional<double>(NAN), std::optional<double>()}) {
    platform_.set([&](FakePlatform::Answers& a) { a.idle_seconds = idle; });
    const int reads = platform_.idle_reads();
    tick();
    EXPECT_EQ(platform_.idle_reads(), reads + 1) << "no reading, no bound: the next tick asks again";
    EXPECT_FALSE(flags_.idle_paused.load());
    EXPECT_EQ(open_logs(), 1);
  }
}

// Each reading of the idle time is a round trip to the display. Idle time grows no faster than the
// clock, so while the child is at the keyboard it is read only once it could have reached the point
// where media is looked for; once paused it is read every second, so input ends the pause at once.
TEST_F(SessionGuardTest, TheIdleTimeIsReadOnlyWhenItCouldMatter) {
  idle_settings(true, 300);
  start_timer();
  const std::string started = now_text();
  tick();
  const int at_start = platform_.idle_reads();
  for (int i = 0; i < 120; ++i) tick();  // two minutes of typing: every reading says 0
  EXPECT_GT(platform_.idle_reads(), at_start) << "the idle time is still read now and then";
  EXPECT_LE(platform_.idle_reads(), at_start + 120 / 19 + 1);

  no_input_for(300);
  ASSERT_TRUE(flags_.idle_paused.load()) << "the pause comes as soon as the threshold is reached";
  EXPECT_EQ(last(closed_logs()), started + ".." + text_at(clock_.wall() - 300s));

  const int paused_at = platform_.idle_reads();
  for (int i = 301; i <= 305; ++i) {
    set_idle(i);
    tick();
  }
  EXPECT_EQ(platform_.idle_reads(), paused_at + 5);
  set_idle(0);
  tick();
  EXPECT_FALSE(flags_.idle_paused.load());
  EXPECT_EQ(open_log_start(), now_text());
}

TEST_F(SessionGuardTest, TheEyeBreakIsDueAfterTwentyMinutesOfCountedUseOnly) {
  idle_settings(false, 300, /*eye_break=*/true);
  start_timer();
  for (int i = 0; i < 1199; ++i) tick();
  EXPECT_EQ(effects_.calls("eye-break"), 0);
  tick();
  EXPECT_EQ(effects_.calls("eye-break"), 1);

  // A lock of 20 s starts the twenty minutes afresh.
  for (int i = 0; i < 1000; ++i) tick();
  lock_screen(true);
  for (int i = 0; i < 20; ++i) tick();
  lock_screen(false);
  for (int i = 0; i < 1199; ++i) tick();
  EXPECT_EQ(effects_.calls("eye-break"), 1);
  tick();
  EXPECT_EQ(effects_.calls("eye-break"), 2);
}

// The guard made anew at a given local time, as after the clock was set before start-up.
class DayBoundaryTest : public SessionGuardTest {
 protected:
  void start_at(const char* local) {
    clock_.set_wall(testing::at(local));
    guard_ = std::make_unique<SessionGuard>(GuardContext{*state_, clock_, platform_, flags_, effects_});
  }
  void settings(int32_t limit, const char* action = "screen", int32_t countdown = 5) {
    auto s = load_profile_settings(db(), child_);
    ASSERT_TRUE(s);
    s->daily_limit_minutes = limit;
    s->time_expired_action = action;
    s->time_expired_countdown_minutes = countdown;
    ASSERT_TRUE(save_profile_settings(db(), *s));
  }
  std::optional<DailyState> day(const char* date) {
    auto d = load_daily_state(db(), clock_, child_, date);
    EXPECT_TRUE(d);
    return d ? *d : std::nullopt;
  }
  double used(const char* date) {
    auto u = used_minutes_for_day(db(), clock_, child_, date);
    EXPECT_TRUE(u);
    return u ? *u : -1;
  }
};

TEST_F(DayBoundaryTest, ATimerRunningThroughMidnightChargesTheNewDayFromItsFirstInstant) {
  start_at("2025-03-01T23:59:00+03:00");
  start_timer();
  for (int i = 0; i < 3 * 60; ++i) tick(20s);  // to 00:59:00
  EXPECT_EQ(closed_logs(), std::vector<std::string>{"2025-03-01T23:59:00+03:00..2025-03-02T00:00:00+03:00"});
  EXPECT_EQ(open_log_start(), "2025-03-02T00:00:00+03:00");
  EXPECT_EQ(text("SELECT date FROM usage_logs WHERE end_time IS NULL"), "2025-03-02");
  auto old_day = day("2025-03-01");
  ASSERT_TRUE(old_day);
  EXPECT_FALSE(old_day->is_active);
  EXPECT_DOUBLE_EQ(old_day->used_minutes, 1.0);
  EXPECT_DOUBLE_EQ(old_day->remaining_minutes, 119.0);
  auto new_day = day("2025-03-02");
  ASSERT_TRUE(new_day);
  EXPECT_TRUE(new_day->is_active);
  EXPECT_DOUBLE_EQ(used("2025-03-02"), 59.0);
  EXPECT_EQ(effects_.events("daily-state-changed"), std::vector<Json>{Json("new-day")});
  EXPECT_TRUE(
      log_.has("[SessionGuard] New day 2025-03-02: the timer goes on, the usage log cut at the start of the day"));
}

TEST_F(DayBoundaryTest, ATimerHeldAtMidnightGoesOnIntoTheNewDayWhenTheScreenUnlocks) {
  start_at("2025-03-01T23:58:00+03:00");
  start_timer();
  tick();
  lock_screen(true);
  for (int i = 0; i < 10; ++i) tick(20s);  // past midnight, locked
  EXPECT_EQ(open_logs(), 0);
  auto new_day = day("2025-03-02");
  ASSERT_TRUE(new_day);
  EXPECT_TRUE(new_day->is_active);
  EXPECT_FALSE(day("2025-03-01")->is_active);
  lock_screen(false);
  tick();
  EXPECT_EQ(open_log_start(), now_text());
  EXPECT_EQ(text("SELECT date FROM usage_logs WHERE end_time IS NULL"), "2025-03-02");
}

TEST_F(DayBoundaryTest, ASleepAcrossMidnightCutsAtTheLastTickAndCountsTheNewDayFromTheWake) {
  start_at("2025-03-01T23:30:00+03:00");
  start_timer();
  tick();
  clock_.sleep(8h);
  guard_->tick();
  EXPECT_EQ(closed_logs(), std::vector<std::string>{"2025-03-01T23:30:00+03:00..2025-03-01T23:30:01+03:00"});
  EXPECT_EQ(open_log_start(), "2025-03-02T07:30:01+03:00");
  EXPECT_TRUE(day("2025-03-02")->is_active);
}

TEST_F(DayBoundaryTest, AStoppedTimerStaysStoppedInTheNewDay) {
  start_at("2025-03-01T23:59:50+03:00");
  tick();
  for (int i = 0; i < 3; ++i) tick(10s);
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM daily_state_new WHERE is_active = 1"), 0);
  EXPECT_TRUE(effects_.events("daily-state-changed").empty());
}

// The clock set back across midnight while the timer counts: counting goes on in the day already
// in use, whose allowance ends as it would have, and no earlier day is opened.
TEST_F(DayBoundaryTest, AClockSetBackAcrossMidnightCountsOnInTheDayInUse) {
  start_at("2025-03-10T00:05:00+03:00");
  settings(10);
  start_timer();
  for (int i = 0; i < 5 * 60; ++i) tick();
  clock_.step_wall(-1h);  // 23:10 on the 9th
  for (int i = 0; i < 4 * 60; ++i) tick();
  EXPECT_EQ(text("SELECT date FROM usage_logs WHERE end_time IS NULL"), "2025-03-10");
  EXPECT_EQ(effects_.calls("day-expired screen"), 0);
  for (int i = 0; i < 65; ++i) tick();
  EXPECT_EQ(effects_.calls("day-expired screen"), 1);
  EXPECT_EQ(open_logs(), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE date <> '2025-03-10'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM daily_state_new WHERE date <> '2025-03-10'"), 0);
  EXPECT_DOUBLE_EQ(day("2025-03-10")->remaining_minutes, 0.0);
}

TEST_F(DayBoundaryTest, TheDayEndsWhenTheAllowanceRunsOutWhateverThePageDoes) {
  start_at("2025-03-10T12:00:00+03:00");
  settings(2);
  start_timer();
  for (int i = 0; i < 30; ++i) tick();
  // The parent grants a minute meanwhile, as `add_time` writes it.
  auto today = today_daily_state(db(), clock_, child_);
  ASSERT_TRUE(today);
  today->extra_minutes += 1;
  ASSERT_TRUE(save_daily_state(db(), child_, *today));
  for (int i = 0; i < 149; ++i) tick();
  EXPECT_EQ(open_logs(), 1) << "at 2:59 a second is left";
  EXPECT_EQ(effects_.calls("day-expired screen"), 0);
  tick();
  EXPECT_EQ(open_logs(), 0);
  EXPECT_EQ(closed_logs(), std::vector<std::string>{"2025-03-10T12:00:00+03:00..2025-03-10T12:03:00+03:00"});
  auto ended = day("2025-03-10");
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ended->is_active);
  EXPECT_DOUBLE_EQ(ended->used_minutes, 3.0);
  EXPECT_DOUBLE_EQ(ended->remaining_minutes, 0.0);
  EXPECT_EQ(effects_.events("daily-state-changed"), std::vector<Json>{Json("expired")});
  EXPECT_EQ(effects_.calls("day-expired screen"), 1);
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(effects_.calls("day-expired screen"), 1);  // once
  EXPECT_EQ(open_logs(), 0);
}

// A full disk: the end of the day cannot be written. It is carried out all the same, once, its
// log-out follows the countdown, and the write is made with the end's own time once it can be.
TEST_F(DayBoundaryTest, TheDayEndsWhenTheStoreCannotRecordItAndIsRecordedLaterAtItsEnd) {
  start_at("2025-03-10T12:00:00+03:00");
  settings(2, "logout", 1);
  start_timer();
  for (int i = 0; i < 119; ++i) tick();
  fail_writes("usage_logs", "UPDATE");
  tick();
  EXPECT_EQ(effects_.events("daily-state-changed"), std::vector<Json>{Json("expired")});
  EXPECT_EQ(effects_.calls("day-expired logout"), 1);
  EXPECT_EQ(open_logs(), 1);
  EXPECT_TRUE(log_.has("[SessionGuard] Failed to record the end of the day: injected failure; it ends all the same"));

  for (int i = 0; i < 60; ++i) tick();  // the countdown runs out while the store still refuses
  EXPECT_EQ(effects_.calls("day-expired logout"), 1) << "the day ends once";
  EXPECT_EQ(effects_.calls("expired-action logout"), 1);
  EXPECT_EQ(log_.containing("Failed to record the end of the day").size(), 1u);
  EXPECT_EQ(open_logs(), 1);

  heal();
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(closed_logs(), std::vector<std::string>{"2025-03-10T12:00:00+03:00..2025-03-10T12:02:00+03:00"});
  auto ended = day("2025-03-10");
  ASSERT_TRUE(ended);
  EXPECT_FALSE(ended->is_active);
  EXPECT_DOUBLE_EQ(ended->used_minutes, 2.0);
  EXPECT_DOUBLE_EQ(ended->remaining_minutes, 0.0);
  EXPECT_TRUE(log_.has("[SessionGuard] The end of the day at 12:02:00 is recorded now"));
  for (int i = 0; i < 10; ++i) tick();
  EXPECT_EQ(effects_.calls("day-expired logout"), 1);
  EXPECT_EQ(effects_.calls("expired-action logout"), 1);
}

TEST_F(DayBoundaryTest, ALogOutFollowsTheCountdownUnlessTheDayHasTimeAgainOrAParentIsThere) {
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    bool carried_out;
  } cases[] = {
      {"nothing changes", [] {}, true},
      {"a parent session opens",
       [&] { state_->parent_auth->with([&](ParentAuth& a) { a.session_until = clock_.monotonic() + 4h; }); }, false},
      {"the parent grants time",
       [&] {
         auto today = today_daily_state(db(), clock_, child_);
         ASSERT_TRUE(today);
         today->extra_minutes += 10;
         ASSERT_TRUE(save_daily_state(db(), child_, *today));
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec("DELETE FROM usage_logs");
    exec("DELETE FROM daily_state_new");
    state_->parent_auth->set(ParentAuth{});
    effects_.clear();
    start_at("2025-03-10T12:00:00+03:00");
    settings(1, "logout", 2);
    start_timer();
    for (int i = 0; i < 60; ++i) tick();
    ASSERT_EQ(effects_.calls("day-expired logout"), 1);
    c.meanwhile();
    for (int i = 0; i < 119; ++i) tick();
    EXPECT_EQ(effects_.calls("expired-action logout"), 0);
    tick();
    EXPECT_EQ(effects_.calls("expired-action logout"), c.carried_out ? 1 : 0);
  }
}

TEST_F(SessionGuardTest, OffTimerUseOpensWhileLoggedInWithoutTimerAndEndsWhenCountingStarts) {
  tick();
  const std::string opened = now_text();
  EXPECT_EQ(text("SELECT start_time FROM off_timer_logs WHERE end_time IS NULL"), opened);
  start_timer();
  tick();
  EXPECT_EQ(count("SELECT COUNT(*) FROM off_timer_logs WHERE end_time IS NULL"), 0);
  EXPECT_EQ(text("SELECT end_time FROM off_timer_logs"), now_text());
}

}  // namespace
}  // namespace holvanta
