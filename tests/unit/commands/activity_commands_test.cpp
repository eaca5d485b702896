// The watchers' commands as the web interface reaches them: through the dispatcher's table.
#include <gtest/gtest.h>

#include "commands/activity.hpp"
#include "dispatched_commands.hpp"

namespace holvanta::testing {
namespace {

using ActivityCommandsTest = DispatchedCommandsTest;

TEST_F(ActivityCommandsTest, RulesAreReplacedWholeAndABadRuleReplacesNothing) {
  EXPECT_EQ(call("apply_restrictions",
                 {{"rules", Json::parse(R"([{"app_id":"mac:bundle:a","display_name":"A","mode":"block"}])")}}),
            "null");
  EXPECT_TRUE(monitor_->blocked_rules().contains("mac:bundle:a"));
  EXPECT_EQ(call("apply_restrictions", {{"rules", Json::parse(R"([{"app_id":"mac:bundle:b","mode":"block"}])")}}),
            "invalid args `rules` for command `apply_restrictions`: missing field `display_name`");
  EXPECT_TRUE(monitor_->blocked_rules().contains("mac:bundle:a"));
  EXPECT_EQ(call("apply_restrictions", {{"rules", Json::array()}}), "null");
  EXPECT_TRUE(monitor_->blocked_rules().empty());
}

TEST_F(ActivityCommandsTest, ThePendingCountLeavesTheQueueAsItWas) {
  set_monitor_profile(*monitor_, child_);
  ForegroundApp app{"mac:bundle:a", "A", std::nullopt, std::nullopt};
  const WallTime now = clock_->wall();
  for (int i = 0; i < 3; ++i) monitor_->flush_segment(app, now - std::chrono::seconds(10 + i), now);
  EXPECT_EQ(call("get_pending_activity_count"), "3");
  auto queued = take_activity_events(*monitor_);
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued.front().duration_seconds, 10);
  EXPECT_EQ(call("get_current_foreground_app"), "null");
}

TEST_F(ActivityCommandsTest, KillAppAnswersWhatEndedAndIdleStateIsTheFlag) {
  platform_->set([](FakePlatform::Answers& a) { a.processes = {{900, 1000, 1, "Game"}, {901, 1000, 1, "other"}}; });
  EXPECT_EQ(call("kill_app", {{"spec", {{"process_name", "game"}}}}),
            R"({"killed_pids":[900],"matched_but_failed":[]})");
  EXPECT_EQ(platform_->requests(), std::vector<std::string>{"kill 900"});
  EXPECT_EQ(call("is_idle_paused"), "false");
  app_.process->session_flags.idle_paused = true;
  EXPECT_EQ(call("is_idle_paused"), "true");
}

TEST_F(ActivityCommandsTest, InstalledAppsComeFromTheBlockingPoolOrNameTheFailure) {
  platform_->set([](FakePlatform::Answers& a) {
    a.installed = {{"org.b", "B", std::nullopt, "/b", ""}, {"org.a", "A", std::nullopt, "/a", ""}};
  });
  auto reply = Json::parse(call("list_installed_apps"));
  ASSERT_EQ(reply.size(), 2u);
  EXPECT_EQ(reply[0]["app_id"], "mac:bundle:org.a");
  EXPECT_EQ(reply[1]["publisher"], nullptr);

  Runtime stopped(1, 1);
  stopped.shutdown();  // the scan task is dropped unrun
  auto scan = scan_installed_apps(stopped, *platform_);
  ASSERT_FALSE(scan);
  EXPECT_TRUE(scan.error().message.starts_with("installed-app enumeration panicked: ")) << scan.error().message;
}

}  // namespace
}  // namespace holvanta::testing
