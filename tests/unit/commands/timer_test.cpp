#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "commands/timer.hpp"
#include "commands_fixture.hpp"
#include "support/log_capture.hpp"

namespace holvanta::testing {
namespace {

constexpr const char* kToday = "2025-03-10";

class TimerTest : public CommandsTest {
 public:
  void SetUp() override {
    CommandsTest::SetUp();
    login(child_);
  }
  Json day() {
    auto d = get_daily_state(app_, *state_);
    EXPECT_TRUE(d.has_value()) << d.error().message;
    return d.value_or(Json());
  }
  std::optional<int64_t> open_log() {
    auto id = open_usage_log_id(db());
    EXPECT_TRUE(id.has_value());
    return id.value_or(std::nullopt);
  }
};

TEST_F(TimerTest, DailyStateDerivesUsedAndRemainingFromTheLogs) {
  add_closed_log(child_, kToday, 30);
  add_closed_log(child_, kToday, 30);
  add_closed_log(child_, "2025-03-09", 45);  // another day does not count
  const Json d = day();
  EXPECT_EQ(d["profileId"], child_);
  EXPECT_EQ(d["date"], kToday);
  EXPECT_DOUBLE_EQ(d["usedMinutes"].get<double>(), 60);
  EXPECT_DOUBLE_EQ(d["remainingMinutes"].get<double>(), 60);
  EXPECT_EQ(d["isActive"], false);
  EXPECT_TRUE(d["manualLimit"].is_null());
  EXPECT_DOUBLE_EQ(stored_day(child_, kToday).remaining_minutes, 60);  // saved, not only answered
}

// Each budget change from the same start (limit 120), what it stores, and what the next load shows.
TEST_F(TimerTest, BudgetChangesStoreAndSurviveTheNextLoad) {
  struct Case {
    const char* name;
    double used;
    double extra;
    std::function<Result<Json>(const AppHandle&, AppState&)> change;
    double remaining, stored_extra, manual, reloaded;
  };
  const std::vector<Case> cases = {
      {"add 15 to 10 left", 110, 0, [](auto& a, auto& s) { return add_time(a, s, 15); }, 25, 15, 0, 25},
      {"reduce 30 of 30 left", 90, 0, [](auto& a, auto& s) { return reduce_time(a, s, 30); }, 0, -30, 0, 0},
      {"reduce 10 of 30 left", 90, 0, [](auto& a, auto& s) { return reduce_time(a, s, 10); }, 20, -10, 0, 20},
      {"manual 45 with 100 used, 10 extra", 100, 10, [](auto& a, auto& s) { return set_manual_time(a, s, 45); }, 45, 10,
       15, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db().lock()->execute("DELETE FROM usage_logs").has_value());
    ASSERT_TRUE(db().lock()->execute("DELETE FROM daily_state_new").has_value());
    add_closed_log(child_, kToday, c.used);
    DailyState start = load_today_state(*state_, *clock_).value();
    start.extra_minutes = c.extra;
    ASSERT_TRUE(save_daily_state(db(), child_, start).has_value());
    app_.process->sync_signal.take();

    auto r = c.change(app_, *state_);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_TRUE(r->is_null());
    const DailyState saved = stored_day(child_, kToday);
    EXPECT_DOUBLE_EQ(saved.remaining_minutes, c.remaining);
    EXPECT_DOUBLE_EQ(saved.extra_minutes, c.stored_extra);
    EXPECT_DOUBLE_EQ(saved.manual_minutes, c.manual);
    EXPECT_EQ(app_.process->sync_signal.take() & JOB_NUDGE, JOB_NUDGE);
    EXPECT_DOUBLE_EQ(day()["remainingMinutes"].get<double>(), c.reloaded);
  }
}

TEST_F(TimerTest, ManualTimeFollowsUseAndDropsWhenTodaysLimitMoves) {
  add_closed_log(child_, kToday, 100);
  ASSERT_TRUE(set_manual_time(app_, *state_, 45).has_value());
  EXPECT_EQ(day()["manualLimit"], 120.0);
  add_closed_log(child_, kToday, 1);
  EXPECT_DOUBLE_EQ(day()["remainingMinutes"].get<double>(), 44);

  // The weekly schedule now gives Monday 90: the adjustment no longer holds.
  auto ps = load_profile_settings(db(), child_);
  ps->use_weekly_schedule = true;
  ASSERT_TRUE(save_profile_settings(db(), *ps).has_value());
  ASSERT_TRUE(save_weekly_schedule_day(db(), child_, 1, 90, 1).has_value());
  const Json d = day();
  EXPECT_DOUBLE_EQ(d["manualMinutes"].get<double>(), 0);
  EXPECT_TRUE(d["manualLimit"].is_null());
  EXPECT_DOUBLE_EQ(d["remainingMinutes"].get<double>(), 0);  // 90 - 101 clamps
  auto limit = get_today_limit_minutes(app_, *state_);
  ASSERT_TRUE(limit.has_value());
  EXPECT_EQ(*limit, 90);
}

TEST_F(TimerTest, ResetDailyStateWritesTheLimitUntilTheNextLoad) {
  add_closed_log(child_, kToday, 40);
  ASSERT_TRUE(add_time(app_, *state_, 10).has_value());
  ASSERT_TRUE(reset_daily_state(app_, *state_).has_value());
  const DailyState saved = stored_day(child_, kToday);
  EXPECT_DOUBLE_EQ(saved.remaining_minutes, 120);
  EXPECT_DOUBLE_EQ(saved.extra_minutes, 0);
  EXPECT_DOUBLE_EQ(day()["remainingMinutes"].get<double>(), 80);
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs"), 1);  // the logs are untouched
}

TEST_F(TimerTest, ResetWhileTheTimerRunsStopsCountingWithTheDisplay) {
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  clock_->advance(std::chrono::minutes(10));
  ASSERT_TRUE(reset_daily_state(app_, *state_).has_value());
  EXPECT_FALSE(day()["isActive"].get<bool>());
  EXPECT_FALSE(open_log().has_value());
  const double remaining = day()["remainingMinutes"].get<double>();
  clock_->advance(std::chrono::minutes(5));
  EXPECT_DOUBLE_EQ(day()["remainingMinutes"].get<double>(), remaining);  // nothing counts on
}

TEST_F(TimerTest, StartOpensOneLogUnlessLockedOrAlreadyOpen) {
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  EXPECT_TRUE(day()["isActive"].get<bool>());
  ASSERT_TRUE(open_log().has_value());
  auto start = get_current_session_start(*state_);
  ASSERT_TRUE(start.has_value());
  EXPECT_EQ(*start, "2025-03-10T10:00:00+03:00");
  EXPECT_EQ(app_.process->sync_signal.take() & JOB_NUDGE, JOB_NUDGE);

  // Another profile logs in while this log is still open: no second log.
  const std::string ben = add_profile("ben", "Ben");
  login(ben);
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE end_time IS NULL"), 1);

  // With the screen locked the day is marked active but nothing is opened.
  ASSERT_TRUE(stop_timer(app_, *state_).has_value());
  app_.process->session_flags.os_session_locked.store(true);
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  EXPECT_TRUE(day()["isActive"].get<bool>());
  EXPECT_FALSE(open_log().has_value());
  auto none = get_current_session_start(*state_);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->is_null());
}

TEST_F(TimerTest, StopClosesTheLogAndCountsTheMinutes) {
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  clock_->advance(std::chrono::minutes(25));
  ASSERT_TRUE(stop_timer(app_, *state_).has_value());
  EXPECT_FALSE(open_log().has_value());
  const DailyState saved = stored_day(child_, kToday);
  EXPECT_FALSE(saved.is_active);
  EXPECT_DOUBLE_EQ(saved.used_minutes, 25);
  EXPECT_DOUBLE_EQ(saved.remaining_minutes, 95);
}

TEST_F(TimerTest, WithoutAProfileStopAndPauseDoNothingOthersRefuse) {
  state_->active_profile_id->set(std::nullopt);
  app_.process->sync_signal.take();
  for (auto body : {&stop_timer, &pause_timer}) {
    auto r = body(app_, *state_);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->is_null());
  }
  EXPECT_EQ(app_.process->sync_signal.take(), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM daily_state_new"), 0);
  const std::vector<std::function<Result<Json>()>> refusing = {
      [&] { return get_daily_state(app_, *state_); }, [&] { return start_timer(app_, *state_); },
      [&] { return resume_timer(app_, *state_); }, [&] { return get_today_limit_minutes(app_, *state_); },
      [&] { return get_current_session_start(*state_); }};
  for (const auto& body : refusing) {
    auto r = body();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "No active profile");
  }
  // Closing an expired session without a profile still pushes and nudges.
  ASSERT_TRUE(mark_time_expired(app_, *state_).has_value());
  EXPECT_EQ(app_.process->sync_signal.take() & JOB_NUDGE, JOB_NUDGE);
}

TEST_F(TimerTest, UpdateRemainingTimeWritesOnlyWhileCounting) {
  auto stopped = update_remaining_time(app_, *state_, 50, 70);
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(*stopped, false);

  app_.process->session_flags.os_session_locked.store(true);
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  const DailyState held = stored_day(child_, kToday);
  auto no_log = update_remaining_time(app_, *state_, 50, 70);
  ASSERT_TRUE(no_log.has_value());
  EXPECT_EQ(*no_log, true);
  EXPECT_EQ(stored_day(child_, kToday), held);

  app_.process->session_flags.os_session_locked.store(false);
  ASSERT_TRUE(stop_timer(app_, *state_).has_value());
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  clock_->advance(std::chrono::minutes(3));
  app_.process->sync_signal.take();
  auto counting = update_remaining_time(app_, *state_, 116.5, 99);
  ASSERT_TRUE(counting.has_value());
  EXPECT_EQ(*counting, true);
  const DailyState saved = stored_day(child_, kToday);
  EXPECT_DOUBLE_EQ(saved.remaining_minutes, 116.5);
  EXPECT_DOUBLE_EQ(saved.used_minutes, 3);  // from the logs, not the argument
  EXPECT_EQ(app_.process->sync_signal.take(), 0u);
}

TEST_F(TimerTest, ExpiredActionsCloseTheSessionThenAct) {
  shell_->add_window({.label = "main"}, true);
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  ASSERT_TRUE(execute_time_expired_action(app_, *state_, "screen").has_value());
  EXPECT_FALSE(open_log().has_value());
  EXPECT_FALSE(stored_day(child_, kToday).is_active);
  ASSERT_TRUE(shell_->window("main").has_value());
  EXPECT_TRUE(shell_->window("main")->fullscreen);
  EXPECT_TRUE(shell_->window("main")->always_on_top);
  EXPECT_TRUE(platform_->requests().empty());

  for (const auto& [action, request] :
       std::vector<std::pair<std::string, std::string>>{{"logout", "logout"}, {"shutdown", "shutdown"}}) {
    platform_->clear_requests();
    shell_->clear_calls();
    ASSERT_TRUE(start_timer(app_, *state_).has_value());
    ASSERT_TRUE(execute_time_expired_action(app_, *state_, action).has_value());
    EXPECT_FALSE(open_log().has_value());
    EXPECT_EQ(platform_->requests(), std::vector<std::string>{request});
    EXPECT_TRUE(shell_->calls().empty());
  }
  // No window "main": the screen action is still no error.
  ASSERT_TRUE(shell_->close_window("main").has_value());
  EXPECT_TRUE(execute_time_expired_action(app_, *state_, "screen").has_value());
}

// A log-out or power-off the system refuses still ends the day: the refusal is logged, the
// full-screen cover takes its place, and the page hears of it.
TEST_F(TimerTest, ARefusedLogOutOrPowerOffEndsTheDayWithTheFullScreenCover) {
  platform_->set(
      [](FakePlatform::Answers& a) { a.session_request_result = fail("Interactive authentication required."); });
  for (const std::string action : {"logout", "shutdown"}) {
    shell_->add_window({.label = "main"}, true);
    shell_->clear_emitted();
    holvanta::testing::LogCapture logs;
    ASSERT_TRUE(start_timer(app_, *state_).has_value());
    ASSERT_TRUE(execute_time_expired_action(app_, *state_, action).has_value());
    shell_->run_pending();
    EXPECT_FALSE(open_log().has_value()) << action;
    EXPECT_TRUE(shell_->window("main")->fullscreen) << action;
    EXPECT_TRUE(shell_->window("main")->always_on_top) << action;
    ASSERT_EQ(shell_->emitted().size(), 1u) << action;
    EXPECT_EQ(shell_->emitted()[0].event, "expired-action-failed");
    EXPECT_EQ(shell_->emitted()[0].payload, Json({{"action", action}}));
    EXPECT_TRUE(
        logs.has(fmt::format("[Timer] the {} was refused (Interactive authentication required.); the "
                             "full-screen cover ends the day",
                             action == "logout" ? "log-out" : "shut-down")))
        << action;
    ASSERT_TRUE(shell_->close_window("main").has_value());
  }
}

TEST_F(TimerTest, PauseResumeAndTheScreenActionTellTheParent) {
  pair();
  auto notices = [&] {
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& s : transport_->sent("device_enqueue_notification")) {
      out.emplace_back(s.body["p_type"].get<std::string>(), s.body["p_params"]);
    }
    return out;
  };
  ASSERT_TRUE(resume_timer(app_, *state_).has_value());
  ASSERT_TRUE(pause_timer(app_, *state_).has_value());
  ASSERT_EQ(notices().size(), 2u);
  EXPECT_EQ(notices()[0].first, "time_resumed");
  EXPECT_EQ(notices()[1].first, "time_paused");
  EXPECT_EQ(notices()[1].second["child_name"], "Child");
  EXPECT_FALSE(stored_day(child_, kToday).is_active);

  // The active profile is missing from the list: "time_paused" goes out all the same, without a name.
  login("ghost");
  ASSERT_TRUE(pause_timer(app_, *state_).has_value());
  ASSERT_EQ(notices().size(), 3u);
  EXPECT_FALSE(notices()[2].second.contains("child_name"));

  login(child_);
  ASSERT_TRUE(execute_time_expired_action(app_, *state_, "logout").has_value());
  EXPECT_EQ(notices().size(), 3u);
  // The screen is locked for the parent only once the expiry view is up, here once "main" shows.
  shell_->add_window({.label = "main"}, false);
  ASSERT_TRUE(execute_time_expired_action(app_, *state_, "screen").has_value());
  shell_->run_pending();
  EXPECT_EQ(notices().size(), 3u);
  ASSERT_TRUE(shell_->show_window("main").has_value());
  shell_->run_pending();
  ASSERT_EQ(notices().size(), 4u);
  EXPECT_EQ(notices()[3].first, "screen_locked");
}

TEST_F(TimerTest, NewDayStartsFromTheLimitAndTheOpenLogStaysWithItsDay) {
  clock_->set_wall(at("2025-03-10T23:50:00+03:00"));
  add_closed_log(child_, kToday, 100);
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  clock_->advance(std::chrono::minutes(20));  // 00:10 on the 11th

  const Json d = day();
  EXPECT_EQ(d["date"], "2025-03-11");
  EXPECT_DOUBLE_EQ(d["usedMinutes"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(d["remainingMinutes"].get<double>(), 120);

  ASSERT_TRUE(stop_timer(app_, *state_).has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE date = '2025-03-10' AND duration_minutes = 20"), 1);
  EXPECT_DOUBLE_EQ(day()["remainingMinutes"].get<double>(), 120);
}

TEST_F(TimerTest, ABackwardsClockStepNeverCountsNegativeTime) {
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  clock_->step_wall(-std::chrono::minutes(10));
  const Json d = day();
  EXPECT_GE(d["usedMinutes"].get<double>(), 0);
  EXPECT_LE(d["remainingMinutes"].get<double>(), 120);
  ASSERT_TRUE(stop_timer(app_, *state_).has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE duration_minutes = 0 AND end_time IS NOT NULL"), 1);
  EXPECT_DOUBLE_EQ(day()["remainingMinutes"].get<double>(), 120);
}

// A clock set back after a day of use (or a zone moved west) stays on that day: it neither opens a
// fresh earlier day nor gives back what was left of one.
TEST_F(TimerTest, AClockSetBackStaysOnTheNewestDayWithUse) {
  const char* kYesterday = "2025-03-09";
  DailyState yesterday;
  yesterday.date = kYesterday;
  yesterday.remaining_minutes = 90;  // left unused the day before
  ASSERT_TRUE(save_daily_state(db(), child_, yesterday).has_value());
  add_closed_log(child_, kYesterday, 30);
  add_closed_log(child_, kToday, 100);
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  clock_->advance(std::chrono::minutes(10));
  ASSERT_TRUE(stop_timer(app_, *state_).has_value());

  for (const char* back : {"2025-03-09T18:00:00+03:00", "2025-03-01T09:00:00+03:00"}) {
    SCOPED_TRACE(back);
    clock_->set_wall(at(back));
    const Json d = day();
    EXPECT_EQ(d["date"], kToday);
    EXPECT_DOUBLE_EQ(d["remainingMinutes"].get<double>(), 10);
    ASSERT_TRUE(start_timer(app_, *state_).has_value());
    EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE end_time IS NULL AND date = '2025-03-10'"), 1);
    ASSERT_TRUE(stop_timer(app_, *state_).has_value());
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM daily_state_new WHERE date < '2025-03-09'"), 0);
  EXPECT_DOUBLE_EQ(stored_day(child_, kYesterday).remaining_minutes, 90);

  clock_->set_wall(at("2025-03-11T09:00:00+03:00"));  // the calendar catches up: a new day as ever
  EXPECT_EQ(day()["date"], "2025-03-11");
  EXPECT_DOUBLE_EQ(day()["remainingMinutes"].get<double>(), 120);
}

TEST_F(TimerTest, ConcurrentAddTimeAndCountdownReportsLoseNoChange) {
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  constexpr int kAdds = 150;
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done.load()) ASSERT_TRUE(update_remaining_time(app_, *state_, 1, 0).has_value());
  });
  for (int i = 0; i < kAdds; ++i) ASSERT_TRUE(add_time(app_, *state_, 1).has_value());
  done.store(true);
  ticker.join();
  EXPECT_DOUBLE_EQ(stored_day(child_, kToday).extra_minutes, kAdds);
  EXPECT_DOUBLE_EQ(day()["remainingMinutes"].get<double>(), 120 + kAdds);
}

}  // namespace
}  // namespace holvanta::testing
