#include <gtest/gtest.h>

#include "platform/fake/fake_platform.hpp"
#include "support/at.hpp"
#include "sync/app_reports.hpp"
#include "sync/restrictions_pull.hpp"
#include "unit/sync/step_env.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using testing::at;

using namespace std::chrono_literals;
using testing::StepEnv;

FrontmostApp app(const std::string& bundle, const std::string& name) { return {bundle, name, "", 1}; }

std::vector<std::string> names(const std::vector<RunningApp>& list) {
  std::vector<std::string> out;
  for (const auto& a : list) out.push_back(a.display_name);
  return out;
}

TEST(RunningAppList, OneEntryPerAppSortedByLowerCasedNameAtMostSixty) {
  auto list = running_app_list({app("com.apple.Safari", "safari"), app("com.apple.iCal", "Calendar"),
                                app("fr.editeur",
                                    "\xC3\x89"
                                    "diteur"),
                                app("com.apple.Safari", "Safari 2"), app("", "No id"), app("org.x.nameless", "")});
  EXPECT_EQ(names(list), (std::vector<std::string>{"Calendar", "org.x.nameless", "safari",
                                                   "\xC3\x89"
                                                   "diteur"}));
  EXPECT_EQ(list[2].app_id, "mac:bundle:com.apple.Safari");

  std::vector<FrontmostApp> many;
  for (int i = 74; i >= 0; --i) many.push_back(app(fmt::format("b{:02}", i), fmt::format("App {:02}", i)));
  auto capped = running_app_list(many);
  ASSERT_EQ(capped.size(), 60u);
  EXPECT_EQ(capped.front().display_name, "App 00");
  EXPECT_EQ(capped.back().display_name, "App 59");
}

TEST(RunningAppsPush, SendsOnAChangeOrEveryFiveMinutesAndAgainAfterAFailure) {
  StepEnv e;
  auto platform = std::make_shared<FakePlatform>();
  platform->set([](auto& a) { a.running = {app("a", "A"), app("b", "B\xFF")}; });
  RunningAppsPush last;
  auto push = [&] { push_running_apps(*e.service, *platform, last, *e.clock); };
  push();
  push();
  EXPECT_EQ(e.calls("device_set_running_apps"), 1u);
  Json sent = at(at(e.env.backend.table("running_apps"), 0), "apps");
  EXPECT_EQ(
      sent,
      Json::parse(
          R"([{"app_id":"mac:bundle:a","display_name":"A"},{"app_id":"mac:bundle:b","display_name":"B\uFFFD"}])"));

  e.clock->advance(299s);
  push();
  EXPECT_EQ(e.calls("device_set_running_apps"), 1u);
  e.clock->advance(1s);
  push();
  EXPECT_EQ(e.calls("device_set_running_apps"), 2u);

  platform->set([](auto& a) { a.running = {app("a", "A")}; });
  e.env.backend.script("/rest/v1/rpc/device_set_running_apps", {.status = 500, .times = 1});
  push();
  push();  // the failed list goes again at once
  EXPECT_EQ(e.calls("device_set_running_apps"), 4u);
  EXPECT_EQ(at(at(e.env.backend.table("running_apps"), 0), "apps").size(), 1u);
}

TEST(ActiveAppReport, SendsAbsentFieldsAsNull) {
  StepEnv e;
  upsert_active_app(*e.service, {"child-1", "mac:bundle:a", "A", testing::at_utc(2026, 3, 14, 9, 0) + 1500ms, false});
  upsert_active_app(*e.service, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, true});
  auto reqs = e.env.backend.requests_to("/rest/v1/rpc/device_upsert_active_app");
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].json["p_started_at"], "2026-03-14T09:00:01.500+00:00");
  EXPECT_EQ(reqs[0].json["p_device_id"], e.device_id);
  for (const char* k : {"p_child_id", "p_app_id", "p_display", "p_started_at"})
    EXPECT_TRUE(reqs[1].json[k].is_null()) << k;
  EXPECT_EQ(reqs[1].json["p_is_idle"], true);
}

TEST(RestrictionsPull, TakesWellFormedRowsAndKeepsTheRulesWhenItCannotAsk) {
  StepEnv e;
  ActivityMonitor& m = *e.t.app.monitor;
  e.env.backend.set_restrictions("child-1", Json::parse(R"([
      {"app_id":"mac:bundle:a","display_name":"A","mode":"block","app_match":null},
      {"app_id":"mac:bundle:b","mode":"block"},
      {"app_id":7,"display_name":"Seven","mode":"block"},
      "junk",
      {"app_id":"mac:bundle:c","display_name":"C","mode":"block","app_match":"c-bin","extra":1},
      {"app_id":"mac:bundle:d","display_name":"D","mode":"allow"}])"));
  pull_restrictions(*e.service, "child-1", &m);
  auto blocked = m.blocked_rules();
  ASSERT_EQ(blocked.size(), 2u);
  EXPECT_FALSE(blocked.at("mac:bundle:a").app_match);
  EXPECT_EQ(blocked.at("mac:bundle:c").app_match, "c-bin");
  EXPECT_EQ(at(at(e.env.backend.requests_to("/rest/v1/rpc/device_fetch_app_restrictions"), 0).json, "p_child_id"),
            "child-1");

  pull_restrictions(*e.service, std::nullopt, &m);  // no active profile: nothing asked
  EXPECT_EQ(e.calls("device_fetch_app_restrictions"), 1u);
  e.env.backend.script("/rest/v1/rpc/device_fetch_app_restrictions",
                       {.status = 200, .body = R"({"rows":[]})", .times = 1});
  pull_restrictions(*e.service, "child-1", &m);
  EXPECT_EQ(m.blocked_rules().size(), 2u);

  e.env.backend.set_restrictions("child-1", Json::array());
  pull_restrictions(*e.service, "child-1", &m);
  EXPECT_TRUE(m.blocked_rules().empty());
}

}  // namespace
}  // namespace holvanta
