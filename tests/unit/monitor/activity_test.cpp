#include "monitor/activity_monitor.hpp"
#include "monitor/activity_tick.hpp"
#include "monitor/kill.hpp"

#include <gtest/gtest.h>

#include "support/at.hpp"
#include "unit/monitor/monitor_fixture.hpp"

namespace holvanta {
namespace {

using testing::last;

using namespace std::chrono_literals;

FrontmostApp app(const std::string& id, int32_t pid = 100, const std::string& name = "") {
  return FrontmostApp{id, name.empty() ? id : name, "/usr/bin/" + id, pid};
}

class ActivityTest : public testing::MonitorTest {
 protected:
  void SetUp() override {
    MonitorTest::SetUp();
    clock_ptr_ = std::shared_ptr<const Clock>(&clock_, [](const Clock*) {});
    monitor_ = std::make_shared<ActivityMonitor>(clock_ptr_);
    set_monitor_profile(*monitor_, "child-1");
    ticker_ = std::make_unique<ActivityTicker>(*monitor_, platform_, clock_, effects_);
  }

  void front(std::optional<FrontmostApp> a) {
    platform_.set([&](FakePlatform::Answers& x) { x.frontmost = std::move(a); });
  }
  void tick(std::chrono::nanoseconds after = 1s) {
    clock_.advance(after);
    ticker_->tick();
  }
  std::vector<std::pair<std::string, int64_t>> queued() {
    auto events = take_activity_events(*monitor_);
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& e : events) out.emplace_back(e.app_id, e.duration_seconds);
    requeue_activity_events(*monitor_, std::move(events));
    return out;
  }

  std::shared_ptr<const Clock> clock_ptr_;
  std::shared_ptr<ActivityMonitor> monitor_;
  std::unique_ptr<ActivityTicker> ticker_;
};

TEST_F(ActivityTest, SegmentsAreCutOnChangeWithATwoSecondMinimumAndRestartEveryFiveMinutes) {
  using Q = std::vector<std::pair<std::string, int64_t>>;
  front(app("editor"));
  tick();
  front(app("game"));
  tick(1900ms);  // 1.9 s of the editor: too short
  EXPECT_EQ(queued(), Q{});
  front(app("editor"));
  tick(2s);  // exactly 2 s of the game
  EXPECT_EQ(queued(), (Q{{"mac:bundle:game", 2}}));

  for (int i = 0; i < 26; ++i) tick(25s);  // 650 s of the editor
  EXPECT_EQ(queued(), (Q{{"mac:bundle:game", 2}, {"mac:bundle:editor", 300}, {"mac:bundle:editor", 300}}));
  auto report = take_active_app_update(*monitor_);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->since, clock_.wall() - 650s);  // the stay, not the restarted segment

  front(std::nullopt);
  tick();
  EXPECT_EQ(last(queued()), (std::pair<std::string, int64_t>{"mac:bundle:editor", 51}));
  EXPECT_EQ(last(effects_.events("foreground-app-changed")), Json(nullptr));
}

TEST_F(ActivityTest, AGapOfMoreThanThirtySecondsEndsTheSegmentAtThePreviousTick) {
  front(app("editor"));
  tick();
  tick(10s);
  tick(30s);  // not a gap
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(effects_.events("foreground-app-changed").size(), 1u);
  clock_.sleep(31s);
  ticker_->tick();
  EXPECT_EQ(queued(), (std::vector<std::pair<std::string, int64_t>>{{"mac:bundle:editor", 40}}));
  EXPECT_EQ(effects_.events("foreground-app-changed").size(), 2u);  // the same application anew
  EXPECT_TRUE(log_.has("[Activity] 31s gap since last tick (sleep or suspend), closing session at last tick"));
}

TEST_F(ActivityTest, TheSameIdWithANewPidIsTheSameApplicationAndALockScreenIsNothing) {
  front(app("editor", 100));
  tick();
  front(app("editor", 200));
  tick(5s);
  EXPECT_EQ(effects_.events("foreground-app-changed").size(), 1u);
  EXPECT_TRUE(queued().empty());

  EXPECT_FALSE(ticker_->lock_screen_in_front());
  front(app("com.apple.loginwindow"));
  tick(5s);
  EXPECT_TRUE(ticker_->lock_screen_in_front()) << "the session guard takes this answer";
  EXPECT_EQ(last(effects_.events("foreground-app-changed")), Json(nullptr));
  auto report = take_active_app_update(*monitor_);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->is_idle);
  EXPECT_FALSE(report->since);
  EXPECT_EQ(report->profile_id, "child-1");
}

TEST_F(ActivityTest, TheEventCarriesThreeKeysAndNoPidOrPath) {
  front(app("org.example.Paint", 42, "Paint"));
  tick();
  EXPECT_EQ(last(effects_.events("foreground-app-changed")).dump(),
            R"({"appId":"mac:bundle:org.example.Paint","displayName":"Paint","platform":"macos"})");
}

TEST_F(ActivityTest, WithoutAProfileNothingIsQueuedButTheLiveReportIsWritten) {
  set_monitor_profile(*monitor_, std::nullopt);
  front(app("editor"));
  tick();
  front(app("game"));
  tick(10s);
  EXPECT_TRUE(queued().empty());
  auto report = take_active_app_update(*monitor_);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->app_id, "mac:bundle:game");
  EXPECT_FALSE(report->profile_id);
}

TEST_F(ActivityTest, AProfileChangeFinishesTheRunningSegmentUnderTheOldProfile) {
  front(app("editor"));
  tick();
  clock_.advance(5s);
  set_monitor_profile(*monitor_, "child-2");
  tick();
  auto events = take_activity_events(*monitor_);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].profile_id, "child-1");
  EXPECT_EQ(events[0].duration_seconds, 5);
  tick(5s);
  front(std::nullopt);
  tick();
  events = take_activity_events(*monitor_);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].profile_id, "child-2");
}

TEST_F(ActivityTest, AFullQueueDropsItsOldestSegment) {
  ForegroundApp a{"mac:bundle:a", "A", std::nullopt, std::nullopt};
  for (int i = 0; i < 2001; ++i) monitor_->flush_segment(a, clock_.wall() - std::chrono::seconds(i + 2), clock_.wall());
  auto all = take_activity_events(*monitor_);
  ASSERT_EQ(all.size(), 2000u);
  EXPECT_EQ(all.front().duration_seconds, 3);  // the first one, of 2 s, was dropped
}

TEST_F(ActivityTest, ABlockedApplicationIsKilledWhenItComesToTheFrontAndThenAtMostEveryFiveSeconds) {
  replace_restrictions(*monitor_, {{"mac:bundle:xeyes", "Eyes", "block", std::nullopt},
                                   {"mac:bundle:editor", "Editor", "Block", std::nullopt}});
  const ProcessEntry xeyes{321, 1000, 77, "xeyes"};
  platform_.set([&](FakePlatform::Answers& a) {
    a.bundle_processes["xeyes"] = {xeyes};
    a.processes = {xeyes};
  });
  front(app("editor"));
  tick();
  front(app("xeyes", 321));
  tick();
  EXPECT_EQ(platform_.requests(), std::vector<std::string>{"force_terminate 321"});
  EXPECT_FALSE(platform_.frontmost_app());
  const Json killed = {{"app_id", "mac:bundle:xeyes"}, {"display_name", "Eyes"}};
  EXPECT_EQ(effects_.events("blocked-app-killed"), std::vector<Json>{killed});

  // The child starts it again at once: it is back in front, but the next attempt waits 5 s.
  platform_.set([&](FakePlatform::Answers& a) {
    a.bundle_processes["xeyes"] = {xeyes};
    a.processes = {xeyes};
  });
  front(app("xeyes", 321));
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_EQ(platform_.requests().size(), 1u);
  tick();
  EXPECT_EQ(platform_.requests().size(), 2u);
  EXPECT_EQ(effects_.events("blocked-app-killed").size(), 2u);

  // When nothing matches, the next tick tries again at once.
  platform_.set([](FakePlatform::Answers& a) { a.bundle_processes.clear(); });
  front(app("xeyes", 321));
  platform_.clear_requests();
  tick(5s);
  tick();
  EXPECT_EQ(log_.count_containing("[kill] kill of application 'xeyes': killed=[] failed=[]"), 2u);
  EXPECT_EQ(effects_.events("blocked-app-killed").size(), 2u);
}

TEST_F(ActivityTest, ARefusedKillIsLoggedWithItsReasonAndNeverReportedAsAKill) {
  replace_restrictions(*monitor_, {{"mac:bundle:xeyes", "Eyes", "block", std::nullopt}});
  const ProcessEntry xeyes{321, 1000, 77, "xeyes"};
  platform_.set([&](FakePlatform::Answers& a) {
    a.bundle_processes["xeyes"] = {xeyes};
    a.force_terminate_result = fail("refused to signal process 321 of the desktop session");
  });
  front(app("xeyes", 321));
  for (int i = 0; i < 6; ++i) tick();
  EXPECT_EQ(platform_.requests(), (std::vector<std::string>{"force_terminate 321", "force_terminate 321"}));
  EXPECT_TRUE(effects_.events("blocked-app-killed").empty());
  EXPECT_EQ(log_.count_containing("[kill] process 321 not ended: refused to signal process 321 of the desktop session"),
            2u);
}

TEST_F(ActivityTest, ARuleForAnyIdTheApplicationGoesByReachesIt) {
  // Started from an entry of its own, the program goes by that entry's id; the rule names its file.
  replace_restrictions(*monitor_, {{"mac:bundle:xeyes", "Eyes", "block", std::nullopt}});
  const ProcessEntry xeyes{321, 1000, 77, "xeyes"};
  platform_.set([&](FakePlatform::Answers& a) { a.bundle_processes["xeyes"] = {xeyes}; });
  FrontmostApp fun = app("fun-eyes", 321);
  fun.aliases = {"xeyes"};
  front(fun);
  tick();
  EXPECT_EQ(platform_.requests(), std::vector<std::string>{"force_terminate 321"});
  const Json killed = {{"app_id", "mac:bundle:fun-eyes"}, {"display_name", "Eyes"}};
  EXPECT_EQ(effects_.events("blocked-app-killed"), std::vector<Json>{killed});
}

TEST_F(ActivityTest, TheWindowsPidIsKilledOnlyWhileItNamesTheProcessThatWasInFront) {
  replace_restrictions(*monitor_, {{"mac:bundle:game", "Game", "block", std::nullopt}});
  FrontmostApp game = app("game", 321);
  game.start_time = 77;
  front(game);
  // Between the look at the front and the kill the game ended and its pid went to a newcomer.
  platform_.set([&](FakePlatform::Answers& a) { a.processes = {{321, 1000, 78, "newcomer"}}; });
  tick();
  EXPECT_TRUE(platform_.requests().empty());
  platform_.set([&](FakePlatform::Answers& a) { a.processes = {{321, 1000, 77, "game-bin"}}; });
  tick();
  EXPECT_EQ(platform_.requests(), std::vector<std::string>{"kill 321"});
}

// xeyes never takes the focus: never in front, it is found among the session's windows, on the
// kill throttle's cadence and not every second.
TEST_F(ActivityTest, ABlockedApplicationThatIsNeverInFrontIsKilledFromTheSessionsWindows) {
  const ProcessEntry xeyes{321, 1000, 77, "xeyes"};
  platform_.set([&](FakePlatform::Answers& a) {
    a.running = {app("editor", 100), app("xeyes", 321)};
    a.bundle_processes["xeyes"] = {xeyes};
  });
  front(app("editor", 100));
  tick();
  EXPECT_TRUE(platform_.requests().empty()) << "nothing is blocked yet";
  replace_restrictions(*monitor_, {{"mac:bundle:xeyes", "Eyes", "block", std::nullopt}});
  tick();
  EXPECT_EQ(platform_.requests(), std::vector<std::string>{"force_terminate 321"});
  const Json killed = {{"app_id", "mac:bundle:xeyes"}, {"display_name", "Eyes"}};
  EXPECT_EQ(effects_.events("blocked-app-killed"), std::vector<Json>{killed});

  // Started again and still listed: the next look comes with the throttle, five seconds on.
  platform_.set([&](FakePlatform::Answers& a) {
    a.running = {app("editor", 100), app("xeyes", 321)};
    a.bundle_processes["xeyes"] = {xeyes};
  });
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_EQ(platform_.requests().size(), 1u);
  tick();
  EXPECT_EQ(platform_.requests().size(), 2u);
}

// A hard link or a renamed copy of a blocked program goes by its own file name: the platform tells
// that it runs the blocked id's program, and the window's process is killed by its pid.
TEST_F(ActivityTest, AProgramRunUnderAnotherNameIsKilledAsTheBlockedOne) {
  replace_restrictions(*monitor_, {{"mac:bundle:xterm", "Terminal", "block", std::nullopt}});
  FrontmostApp console = app("console", 400);
  console.start_time = 90;
  platform_.set([&](FakePlatform::Answers& a) {
    a.processes = {{400, 1000, 90, "console"}};
    a.same_program[400] = {"xterm"};
    a.kill_results[400] = fail("process 400 did not end within 2 s of the kill signal");
  });
  front(console);
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_EQ(platform_.requests(), std::vector<std::string>{"kill 400"});
  EXPECT_TRUE(effects_.events("blocked-app-killed").empty()) << "a process that outlived the signal was reported";
  EXPECT_EQ(platform_.same_program_reads(), 1) << "the program file is compared once per process, not every tick";

  platform_.set([&](FakePlatform::Answers& a) { a.kill_results.clear(); });
  tick(5s);
  EXPECT_EQ(platform_.requests(), (std::vector<std::string>{"kill 400", "kill 400"}));
  const Json killed = {{"app_id", "mac:bundle:console"}, {"display_name", "Terminal"}};
  EXPECT_EQ(effects_.events("blocked-app-killed"), std::vector<Json>{killed});
}

TEST(KillThrottle, FiveSecondsApartAndForgottenWhenTheRuleGoes) {
  ActivityMonitor m;
  replace_restrictions(m, {{"a", "A", "block", std::nullopt}, {"b", "B", "BLOCK", std::nullopt}});
  const MonoTime t0{std::chrono::hours(5)};
  EXPECT_FALSE(m.claim_kill_attempt("b", t0));  // not blocked: the mode is case-sensitive
  EXPECT_TRUE(m.claim_kill_attempt("a", t0));
  EXPECT_FALSE(m.claim_kill_attempt("a", t0 + 4s));
  EXPECT_FALSE(m.claim_kill_attempt("a", t0 - 1s));  // an instant before the last cannot be compared
  EXPECT_TRUE(m.claim_kill_attempt("a", t0 + 5s));
  replace_restrictions(m, {});
  replace_restrictions(m, {{"a", "A", "block", std::nullopt}});
  EXPECT_TRUE(m.claim_kill_attempt("a", t0 + 6s));  // an emptied list cleared the throttle
}

class KillTest : public ::testing::Test {
 protected:
  FakePlatform platform_;
};

TEST_F(KillTest, TheBundlePathComesFirstAndTheProcessTableOnlyWhenItFindsNothing) {
  const std::vector<ProcessEntry> table = {{500, 1000, 1, "Game"},  {501, 1000, 1, "game"},
                                           {502, 1000, 1, "gamer"}, {4242, 1000, 1, "game"},
                                           {1, 0, 1, "game"},       {503, 1000, 1, std::string("g\xff", 2)}};
  const std::vector<ProcessEntry> bundle = {
      {600, 1000, 1, "Game"}, {601, 1000, 1, "Game Helper"}, {4242, 1000, 1, "game"}, {0, 0, 0, "none"}};
  struct Case {
    const char* name;
    KillSpec spec;
    std::vector<std::string> requests;
    KillResult result;
  } cases[] = {
      {"a running bundle ends all of its processes and ignores the rest",
       {503, "mac:bundle:org.game", "game"},
       {"force_terminate 600", "force_terminate 601"},
       {{600, 601}, {}}},
      {"a bundle that is not running falls back to the pid",
       {503, "mac:bundle:org.none", std::nullopt},
       {"kill 503"},
       {{503}, {}}},
      {"a name matches whole and regardless of case, never the agent or pid 1",
       {std::nullopt, std::nullopt, "GAME"},
       {"kill 500", "kill 501"},
       {{500, 501}, {}}},
      {"a win:exe id names the process", {std::nullopt, "win:exe:GAMER", std::nullopt}, {"kill 502"}, {{502}, {}}},
      {"the agent's own pid", {4242, std::nullopt, std::nullopt}, {}, {}},
      {"an empty name matches nothing", {std::nullopt, std::nullopt, ""}, {}, {}},
      {"an empty spec", {}, {}, {}},
  };
  for (const auto& c : cases) {
    platform_.set([&](FakePlatform::Answers& a) {
      a.processes = table;
      a.bundle_processes["org.game"] = bundle;
    });
    platform_.clear_requests();
    EXPECT_EQ(kill_matching_processes(platform_, c.spec), c.result) << c.name;
    EXPECT_EQ(platform_.requests(), c.requests) << c.name;
  }
}

TEST_F(KillTest, ARefusalIsReportedAndNoSignalFollows) {
  const ProcessEntry game{600, 1000, 1, "game"};
  platform_.set([&](FakePlatform::Answers& a) {
    a.processes = {game};
    a.bundle_processes["org.game"] = {game};
    a.force_terminate_result = fail("refused");
  });
  auto r = kill_matching_processes(platform_, {std::nullopt, "mac:bundle:org.game", "game"});
  EXPECT_EQ(r, (KillResult{{}, {600}}));
  EXPECT_EQ(platform_.requests(), std::vector<std::string>{"force_terminate 600"});
  EXPECT_EQ(kill_result_to_json(r).dump(), R"({"killed_pids":[],"matched_but_failed":[600]})");
}

// A blocked program's children end with it: a copy it forked keeps its windows otherwise. The
// family is read before any signal, since a killed parent's children go to another parent.
TEST_F(KillTest, WithDescendantsTheProcessesAMatchStartedEndWithIt) {
  const std::vector<ProcessEntry> table = {{700, 1000, 1, "game", 1},      {701, 1000, 1, "copy", 700},
                                           {702, 1000, 1, "helper", 701},  {703, 1000, 1, "gone", 700},
                                           {704, 1000, 1, "guarded", 700}, {705, 1000, 1, "other", 1}};
  platform_.set([&](FakePlatform::Answers& a) {
    a.processes = table;
    a.kill_results[703] = fail("process 703 is gone", ErrorKind::Io, ESRCH);
    a.kill_results[704] = fail("refused to signal process 704, an ancestor of the agent");
  });
  KillSpec spec{700, "mac:bundle:game", std::nullopt, 1};
  EXPECT_EQ(kill_matching_processes(platform_, spec), (KillResult{{700}, {}})) << "only when asked";
  platform_.set([&](FakePlatform::Answers& a) { a.processes = table; });
  platform_.clear_requests();
  spec.with_descendants = true;
  EXPECT_EQ(kill_matching_processes(platform_, spec), (KillResult{{700, 701, 702}, {704}}));
  EXPECT_EQ(platform_.requests(),
            (std::vector<std::string>{"kill 700", "kill 701", "kill 703", "kill 704", "kill 702"}));
}

TEST(KillSpecJson, OptionalNullableKeysAndTheReadersMismatch) {
  EXPECT_EQ(*kill_spec_from_json(Json::parse(R"({"pid":7,"app_id":null,"other":1})")), (KillSpec{7, {}, {}}));
  EXPECT_EQ(kill_spec_from_json(Json::parse(R"({"pid":"7"})")).error().message,
            R"(invalid type: string "7", expected i32)");
  EXPECT_EQ(kill_spec_from_json(Json::parse(R"({"pid":-2147483649})")).error().message,
            "invalid value: integer `-2147483649`, expected i32");
}

}  // namespace
}  // namespace holvanta
