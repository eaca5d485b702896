#include <gtest/gtest.h>

#include "store/settings.hpp"
#include "support/at.hpp"
#include "sync/installed_apps_push.hpp"
#include "sync/os_account.hpp"
#include "unit/sync/step_env.hpp"
#include "util/json.hpp"
#include "util/timefmt.hpp"

namespace holvanta {
namespace {

using testing::at;
using testing::last;

using namespace std::chrono_literals;
using testing::StepEnv;

const char* kReport = "/rest/v1/rpc/device_report_os_account";
const char* kInstalled = "/rest/v1/rpc/device_upsert_installed_apps";

struct AccountEnv : StepEnv {
  std::optional<bool> admin = true;
  std::optional<int64_t> down_minutes;
  int scans = 0;
  std::vector<InstalledApp> installed{
      {"mac:bundle:a", "A", std::nullopt, "macos", "/Applications/A.app", std::nullopt, std::nullopt}};
  std::atomic<bool> reported{false};
  OsAccountInputs inputs{[this] { return admin; }, [this] { return std::exchange(down_minutes, std::nullopt); },
                         [this](int64_t m) {
                           if (!down_minutes) down_minutes = m;
                         },
                         [this]() -> Result<std::vector<InstalledApp>> {
                           ++scans;
                           return installed;
                         }};
  void run(const std::optional<std::string>& child_id) {
    report_os_account(*service, db(), *clock, child_id, reported, inputs);
  }
};

TEST(OsAccountReport, IsSentOncePerRunAndAgainOnlyAfterAFailure) {
  AccountEnv e;
  e.env.backend.script(kReport, {.status = 500, .times = 1});
  e.run(std::nullopt);
  e.run(std::nullopt);
  e.run(std::nullopt);
  EXPECT_EQ(e.calls("device_report_os_account"), 2u);
  EXPECT_EQ(at(at(e.env.backend.table("os_accounts"), 0), "is_admin"), true);

  AccountEnv unknown;
  unknown.admin = std::nullopt;
  unknown.run(std::nullopt);
  unknown.run(std::nullopt);
  EXPECT_EQ(unknown.calls("device_report_os_account"), 0u);
  EXPECT_TRUE(unknown.reported.load());
}

TEST(OsAccountReport, TheUnexpectedCloseNoticeWaitsForAChildAndSurvivesAFailedSend) {
  AccountEnv e;
  e.down_minutes = 17;
  e.run(std::nullopt);
  EXPECT_TRUE(e.env.backend.notifications().empty());
  EXPECT_EQ(e.down_minutes, 17);

  e.env.backend.script("/rest/v1/rpc/device_enqueue_notification", {.status = 500, .times = 1});
  e.run("child-1");
  EXPECT_EQ(e.down_minutes, 17);
  e.run("child-1");
  auto notes = e.env.backend.notifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].type, "app_closed_unexpectedly");
  EXPECT_EQ(notes[0].params, Json({{"child_id", "child-1"}, {"offline_minutes", 17}}));
  EXPECT_EQ(notes[0].click_url, "/app");
  EXPECT_FALSE(e.down_minutes);
}

TEST(OsAccountReport, PushesLocalProfilesTheBackendLacks) {
  AccountEnv e;
  ASSERT_TRUE(upsert_profile(e.db(), "child-2", "Bo", std::nullopt));
  e.run(std::nullopt);
  Json cloud = e.env.backend.table("profiles");
  ASSERT_EQ(cloud.size(), 2u);
  EXPECT_EQ(cloud[1]["id"], "child-2");
  EXPECT_EQ(e.calls("device_upsert_profile"), 1u);  // the default "Child" and the known one stay
}

TEST(InstalledAppsPush, GoesOutAtMostDailyAndOnlyAStoredSuccessCounts) {
  struct Case {
    const char* name;
    std::optional<std::chrono::seconds> last_push_ago;  // none: never
    std::string stored_text;                            // instead of a time, when set
    bool sends;
  };
  const Case cases[] = {
      {"never pushed", std::nullopt, "", true},
      {"23 h 59 min ago", 23h + 59min, "", false},
      {"24 h and 1 s ago", 24h + 1s, "", true},
      {"a time in the future", -2h, "", false},
      {"an unreadable time", std::nullopt, "last tuesday", true},
  };
  for (const auto& c : cases) {
    AccountEnv e;
    if (c.last_push_ago) {
      ASSERT_TRUE(
          save_last_installed_apps_push_at(e.db(), timefmt::to_rfc3339_utc(e.clock->wall() - *c.last_push_ago)));
    }
    if (!c.stored_text.empty()) {
      ASSERT_TRUE(save_last_installed_apps_push_at(e.db(), c.stored_text));
    }
    auto before = *load_last_installed_apps_push_at(e.db());
    auto_push_installed_apps(*e.service, e.db(), *e.clock, e.inputs.scan_installed_apps);
    EXPECT_EQ(e.calls("device_upsert_installed_apps"), c.sends ? 1u : 0u) << c.name;
    EXPECT_EQ(e.scans, c.sends ? 1 : 0) << c.name;
    auto after = *load_last_installed_apps_push_at(e.db());
    EXPECT_EQ(after == before, !c.sends) << c.name;
    if (c.sends) {
      EXPECT_EQ(after, timefmt::to_rfc3339_utc(e.clock->wall())) << c.name;
    }
  }
}

TEST(InstalledAppsPush, FailuresAndEmptyScansStoreNothingWhileAnEmptyReplyIsSuccess) {
  AccountEnv e;
  e.env.backend.script(kInstalled, {.status = 500, .times = 1});
  auto push = [&] { auto_push_installed_apps(*e.service, e.db(), *e.clock, e.inputs.scan_installed_apps); };
  push();
  EXPECT_FALSE(*load_last_installed_apps_push_at(e.db()));
  e.installed.clear();
  push();
  EXPECT_EQ(e.calls("device_upsert_installed_apps"), 1u);
  EXPECT_FALSE(*load_last_installed_apps_push_at(e.db()));
  e.installed = {{"mac:bundle:b", "B\xFF", "Maker", "macos", std::nullopt, std::nullopt, std::nullopt}};
  e.env.backend.script(kInstalled, {.status = 200, .body = ""});
  push();
  EXPECT_TRUE(*load_last_installed_apps_push_at(e.db()));
  auto sent = last(e.env.backend.requests_to(kInstalled));
  EXPECT_NE(sent.body.find("\"p_apps\":[{\"app_id\":\"mac:bundle:b\",\"display_name\":\"B\xEF\xBF\xBD\","
                           "\"platform\":\"macos\",\"publisher\":\"Maker\"}]"),
            std::string::npos)
      << sent.body;
}

}  // namespace
}  // namespace holvanta
