#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands/remote_commands.hpp"
#include "family/instant_push.hpp"
#include "family_fixture.hpp"
#include "platform/fake/fake_platform.hpp"
#include "store/device_config.hpp"
#include "support/at.hpp"
#include "sync/sync_service.hpp"
#include "util/json.hpp"

namespace holvanta::testing {
namespace {

using namespace std::chrono_literals;

class RemoteCommands : public FamilyTest {
 protected:
  void SetUp() override {
    FamilyTest::SetUp();
    platform = std::make_shared<FakePlatform>();
    t.app.platform = platform;
    pair();
    script("device_mark_command_executed", 204, "");
  }
  // The queue the next fetches answer (replacing every earlier script).
  void pending(const Json& rows) {
    backend().clear_scripts();
    script("device_mark_command_executed", 204, "");
    script("device_get_pending_commands", 200, rows);
  }
  void run() {
    auto service = sync_service_from_config(db(), env.transport());
    ASSERT_TRUE(service.has_value());
    run_remote_commands(*service, t.app);
  }
  // (command id, status) of every report, in order.
  std::vector<std::pair<std::string, std::string>> reports() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& r : sent("device_mark_command_executed"))
      out.emplace_back(r.json["p_command_id"], r.json["p_status"]);
    return out;
  }
  static Json command(const std::string& id, const std::string& name, Json payload = nullptr) {
    Json c = {{"id", id}, {"command", name}};
    if (!payload.is_null()) c["payload"] = std::move(payload);
    return c;
  }
  std::shared_ptr<FakePlatform> platform;
};

TEST_F(RemoteCommands, UnusableRowsAreDroppedAndTheRestRunInOrderAfterAllAreRead) {
  pending(Json::array({Json{{"id", 42}, {"command", "logout"}}, command("c-0", ""), "text",
                       command("c-1", "refresh_running_apps"), command("c-2", "Refresh_Running_Apps"),
                       command("c-3", "frobnicate")}));
  LogCapture lines;
  run();
  EXPECT_EQ(reports(), (std::vector<std::pair<std::string, std::string>>{
                           {"c-1", "executed"}, {"c-2", "failed"}, {"c-3", "failed"}}));
  EXPECT_EQ(t.events("remote-refresh-running").size(), 1u);
  EXPECT_TRUE(lines.has("[Remote Command] Unknown command: frobnicate"));
  EXPECT_TRUE(platform->requests().empty());

  EXPECT_LT(lines.index_of("[Sync] Remote command received: frobnicate (id: c-3)"),
            lines.index_of("[Remote Command] Executing: refresh_running_apps"));
  EXPECT_EQ(lines.count_starting("[Sync] Remote command received: "), 3u);
}

TEST_F(RemoteCommands, ARepeatedFetchReportsAgainButNeverRunsACommandTwice) {
  platform->set([](FakePlatform::Answers& a) { a.processes = {ProcessEntry{700, -1, 0, "game"}}; });
  pending(Json::array(
      {command("c-1", "logout"), command("c-2", "kill_process", {{"pid", 700}}), command("c-3", "shutdown")}));
  run();
  run();
  EXPECT_EQ(platform->requests(), (std::vector<std::string>{"logout", "kill 700", "shutdown"}));
  EXPECT_EQ(reports(), (std::vector<std::pair<std::string, std::string>>{{"c-1", "executed"},
                                                                         {"c-2", "executed"},
                                                                         {"c-3", "executed"},
                                                                         {"c-1", "executed"},
                                                                         {"c-2", "executed"},
                                                                         {"c-3", "executed"}}));
}

TEST_F(RemoteCommands, KillPayloadsAsObjectOrArrayAndAnUnreadableOneKillsNothing) {
  struct Case {
    Json payload;
    const char* status;
    std::vector<std::string> requests;
  };
  const std::vector<Case> cases = {
      {{{"pid", 700}}, "executed", {"kill 700"}},
      {Json::array({nullptr, nullptr, "Game"}), "executed", {"kill 700"}},
      {{{"pid", "700"}, {"process_name", "game"}}, "failed", {}},
      {Json::array({700, nullptr}), "failed", {}},
      {"game", "failed", {}},
      {nullptr, "failed", {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    platform->set([](FakePlatform::Answers& a) { a.processes = {ProcessEntry{700, -1, 0, "game"}}; });
    platform->clear_requests();
    const std::string id = "k-" + std::to_string(n++);
    pending(Json::array({command(id, "kill_process", c.payload)}));
    run();
    EXPECT_EQ(last(reports()), (std::pair<std::string, std::string>{id, c.status})) << c.payload.dump();
    EXPECT_EQ(platform->requests(), c.requests) << c.payload.dump();
  }
}

// The parent asked for the timer to change: once it changed the command is "executed", whatever
// became of the push that tells the backend at once (the budget job sends the day anyway).
TEST_F(RemoteCommands, TimerCommandsFollowTheTimerAndReportThePushApart) {
  log_in();
  struct Case {
    const char* command;
    int push_status;      // what the backend answers the push
    bool push_in_flight;  // an earlier push holds the next one back past its limit
    bool push_fails;
  };
  const Case cases[] = {
      {"start_timer", 200, false, false},
      {"stop_timer", 500, false, true},
      {"start_timer", 200, true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const std::string id = "t-" + std::to_string(n++);
    pending(Json::array({command(id, c.command)}));
    if (c.push_status != 200) script("device_upsert_daily_state", c.push_status, "down");
    std::promise<void> held, release;
    std::thread holder;
    if (c.push_in_flight) {
      holder = std::thread([&] {
        std::lock_guard flight(t.app.process->part<InstantPushGate>().flight);
        held.set_value();
        release.get_future().wait();
      });
      held.get_future().wait();
    }
    const size_t events = t.events("remote-timer-state-applied").size();
    LogCapture lines;
    run();
    if (holder.joinable()) {
      release.set_value();
      holder.join();
    }
    EXPECT_EQ(last(reports()), (std::pair<std::string, std::string>{id, "executed"}));
    ASSERT_EQ(t.events("remote-timer-state-applied").size(), events + 1);
    EXPECT_EQ(t.events("remote-timer-state-applied").back().payload, c.command);
    EXPECT_EQ(lines.count_starting(fmt::format("[Remote Command] {} daily_state push failed: ", c.command)),
              c.push_fails ? 1u : 0u);
  }
}

TEST_F(RemoteCommands, RestrictionsAndInstalledApplications) {
  pending(Json::array({command("r-1", "apply_restrictions"), command("r-2", "refresh_installed_apps")}));
  run();
  EXPECT_EQ(reports(), (std::vector<std::pair<std::string, std::string>>{{"r-1", "executed"}, {"r-2", "failed"}}));
  EXPECT_EQ(t.events("remote-apply-restrictions").size(), 1u);
  EXPECT_TRUE(sent("device_fetch_app_restrictions").empty());
  EXPECT_TRUE(sent("device_upsert_installed_apps").empty());
  EXPECT_TRUE(t.events("remote-refresh-apps").empty());

  platform->set([](FakePlatform::Answers& a) {
    a.installed = {InstalledAppEntry{"com.example.game", "Game", std::nullopt, "/Applications/Game.app", ""}};
  });
  pending(Json::array({command("r-3", "refresh_installed_apps")}));
  run();
  EXPECT_EQ(last(reports()), (std::pair<std::string, std::string>{"r-3", "executed"}));
  ASSERT_EQ(sent("device_upsert_installed_apps").size(), 1u);
  EXPECT_EQ(t.events("remote-refresh-apps").size(), 1u);
}

TEST_F(RemoteCommands, AFailedFetchRunsNothing) {
  script("device_get_pending_commands", 500, "down");
  LogCapture lines;
  run();
  EXPECT_TRUE(lines.has("[Remote Command] Fetch failed: Supabase error: API error: down"));
  EXPECT_TRUE(reports().empty());
}

TEST_F(RemoteCommands, ALogoutWhoseReportHangsStillLogsOut) {
  pending(Json::array({command("l-1", "logout")}));
  RouteScript hang;
  hang.hang = true;
  backend().clear_scripts();
  script("device_get_pending_commands", 200, Json::array({command("l-1", "logout")}));
  backend().script(rpc("device_mark_command_executed"), hang);
  // The product's own transport limits, far above the bound: only the report's own limit ends it.
  auto service = sync_service_from_config(db(), std::make_shared<CurlTransport>());
  ASSERT_TRUE(service.has_value());
  const auto started = std::chrono::steady_clock::now();
  run_remote_commands(*service, t.app);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(sent("device_mark_command_executed").size(), 1u) << "the report was on its way";
  EXPECT_GE(took, kSessionReportLimit - 100ms);
  EXPECT_LT(took, kSessionReportLimit + 1s);
  EXPECT_EQ(platform->requests(), std::vector<std::string>{"logout"});
}

// A row nested deeper than any real one (a hostile payload of 100,000 levels) neither takes the
// agent down nor comes back for ever: it is recorded, reported "failed" and never run; the rows
// beside it run.
TEST_F(RemoteCommands, ARowNestedTooDeepIsReportedFailedAndTheOthersRun) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  const std::string rows = R"([{"id":"d-1","command":"refresh_running_apps","payload":{"pid":700,"x":)" + deep +
                           R"(}},{"id":"d-2","command":"refresh_running_apps"}])";
  pending(Json::array());
  backend().clear_scripts();
  script("device_mark_command_executed", 204, "");
  script("device_get_pending_commands", 200, Json(rows));
  run();
  run();
  EXPECT_EQ(reports(), (std::vector<std::pair<std::string, std::string>>{
                           {"d-1", "failed"}, {"d-2", "executed"}, {"d-1", "failed"}, {"d-2", "executed"}}));
  EXPECT_EQ(t.events("remote-refresh-running").size(), 1u) << "d-2 ran once, d-1 never";
}

}  // namespace
}  // namespace holvanta::testing
