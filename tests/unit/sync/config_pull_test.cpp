#include <gtest/gtest.h>

#include "store/app_state.hpp"
#include "store/profiles.hpp"
#include "store/screen_lock.hpp"
#include "store/settings.hpp"
#include "store/usage_logs.hpp"
#include "sync/config_pull.hpp"
#include "sync/weekly_schedule_pull.hpp"
#include "unit/sync/step_env.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using testing::StepEnv;

Json reply_with(Json settings, const std::string& child = "child-1") {
  return {{"success", true}, {"child_id", child}, {"settings", std::move(settings)}};
}

int32_t limit_on(Database& db, const std::string& profile, int day) {
  auto days = load_weekly_schedule(db, profile);
  for (const auto& e : *days)
    if (e.day_of_week == day) return e.limit_minutes;
  return -1;
}

std::vector<std::string> local_names(Database& db) {
  std::vector<std::string> out;
  auto profiles = list_profiles(db);
  for (const auto& p : *profiles) out.push_back(p.name);
  return out;
}

TEST(ConfigApply, TheParentsSettingsReplaceTheDevicesOnEveryPull) {
  struct Case {
    const char* name;
    Json reply;
    std::function<void(const SettingsRow&, const ProfileSettings&)> check;
  };
  const Case cases[] = {
      {"a missing flag is false, protection defaults to on, onboarding completes", reply_with({{"auto_start", true}}),
       [](const SettingsRow& s, const ProfileSettings&) {
         EXPECT_FALSE(s.hidden_mode);
         EXPECT_TRUE(s.auto_start);
         EXPECT_TRUE(s.uninstall_protection_enabled);
         EXPECT_TRUE(s.onboarding_completed);
       }},
      {"the top-level protection flag wins",
       [] {
         Json r = reply_with({{"uninstall_protection_enabled", true}});
         r["uninstall_protection_enabled"] = false;
         return r;
       }(),
       [](const SettingsRow& s, const ProfileSettings&) { EXPECT_FALSE(s.uninstall_protection_enabled); }},
      {"a real number is no integer; defaults for missing values",
       reply_with({{"daily_limit_minutes", 90.0}, {"warning_minutes", 7}, {"time_expired_action", "logout"}}),
       [](const SettingsRow&, const ProfileSettings& p) {
         EXPECT_EQ(p.daily_limit_minutes, 120);
         EXPECT_EQ(p.warning_minutes, 7);
         EXPECT_EQ(p.time_expired_action, "logout");
         EXPECT_TRUE(p.show_expired_action_buttons);
         EXPECT_FALSE(p.use_weekly_schedule);
         EXPECT_EQ(p.time_expired_countdown_minutes, 5);
       }},
      {"switches absent or mistyped keep the stored value", reply_with({{"track_sites", "yes"}}),
       [](const SettingsRow&, const ProfileSettings& p) {
         EXPECT_TRUE(p.pause_on_idle);
         EXPECT_FALSE(p.track_sites);
         EXPECT_EQ(p.idle_pause_seconds, 45);
       }},
      {"the idle threshold is clamped to 10 s", reply_with({{"idle_pause_seconds", 5}}),
       [](const SettingsRow&, const ProfileSettings& p) { EXPECT_EQ(p.idle_pause_seconds, 10); }},
      {"and to an hour", reply_with({{"idle_pause_seconds", 7200}, {"idle_pause_minutes", 2}}),
       [](const SettingsRow&, const ProfileSettings& p) { EXPECT_EQ(p.idle_pause_seconds, 3600); }},
      {"the older minutes form", reply_with({{"idle_pause_minutes", 2}}),
       [](const SettingsRow&, const ProfileSettings& p) { EXPECT_EQ(p.idle_pause_seconds, 120); }},
      {"null settings touch no flag", reply_with(nullptr),
       [](const SettingsRow& s, const ProfileSettings& p) {
         EXPECT_TRUE(s.hidden_mode);
         EXPECT_EQ(p.daily_limit_minutes, 200);
       }},
      {"an empty child id still applies the flags", reply_with({{"hidden_mode", false}}, ""),
       [](const SettingsRow& s, const ProfileSettings& p) {
         EXPECT_FALSE(s.hidden_mode);
         EXPECT_EQ(p.daily_limit_minutes, 200);
       }},
  };
  for (const auto& c : cases) {
    StepEnv e;
    {
      auto s = *load_settings(e.db());
      s.hidden_mode = true;
      ASSERT_TRUE(save_settings(e.db(), s));
      auto p = *load_profile_settings(e.db(), "child-1");
      p.daily_limit_minutes = 200;
      p.pause_on_idle = true;
      p.idle_pause_seconds = 45;
      ASSERT_TRUE(save_profile_settings(e.db(), p));
    }
    auto applied = apply_device_config(*e.service, e.db(), c.reply, "child-1", nullptr);
    ASSERT_TRUE(applied) << c.name << ": " << applied.error().display();
    EXPECT_TRUE(applied->applied) << c.name;
    SCOPED_TRACE(c.name);
    c.check(*load_settings(e.db()), *load_profile_settings(e.db(), "child-1"));
  }
}

TEST(ConfigApply, AReplyWithoutSuccessWritesNothingAndTellsWhetherTheDeviceIsGone) {
  struct Case {
    Json reply;
    bool gone;
  };
  const Case cases[] = {
      {{{"success", false}, {"error", "Error: Device not found for token"}}, true},
      {{{"success", false}}, false},
      {{{"success", "true"}, {"error", "Device not found"}, {"settings", {{"hidden_mode", true}}}}, true},
  };
  for (const auto& c : cases) {
    StepEnv e;
    e.env.backend.script("/rest/v1/rpc/device_get_config", {.status = 200, .body = c.reply.dump()});
    auto before = *load_settings(e.db());
    auto outcome = pull_config(*e.service, e.db(), "child-1", nullptr);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->device_not_found, c.gone) << c.reply;
    EXPECT_FALSE(outcome->applied);
    EXPECT_EQ(outcome->fingerprint, 0u);
    EXPECT_EQ(*load_settings(e.db()), before);
  }
}

TEST(ConfigApply, ANewerLocalUnlockWinsAndIsToldToTheBackend) {
  for (const char* unlocked_at : {"2026-03-14T10:05:00+00:00", "2026-03-14T09:55:00+00:00"}) {
    StepEnv e;
    ASSERT_TRUE(mark_screen_unlocked(e.db(), "child-1", unlocked_at));
    Json settings = {
        {"screen_locked", true}, {"screen_lock_message", "Dinner"}, {"screen_locked_at", "2026-03-14T10:00:00+00:00"}};
    e.env.backend.set_child_settings("child-1", settings);
    ASSERT_TRUE(pull_settings(*e.service, e.db(), "child-1", nullptr));
    const bool local_wins = std::string(unlocked_at) > "2026-03-14T10:00";
    EXPECT_EQ(load_screen_lock(e.db(), "child-1")->locked, !local_wins) << unlocked_at;
    EXPECT_EQ(e.calls("device_clear_screen_lock"), local_wins ? 1u : 0u) << unlocked_at;
  }
}

TEST(ProfileMirror, FollowsTheFamilysChildProfiles) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeBackend&)> cloud;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"added, renamed and removed",
       [](auto& b) {
         b.add_profile("family-1", "child-1", "Ada Lovelace");
         b.add_profile("family-1", "child-2", "Bo");
         b.add_profile("family-1", "parent-1", "Mum", "parent");
       },
       {"Ada Lovelace", "Bo", "Parent"}},
      {"only a parent in the cloud keeps only the local Parent",
       [](auto& b) {
         b.remove_profile("child-1");
         b.add_profile("family-1", "parent-1", "Mum", "parent");
       },
       {"Parent"}},
  };
  for (const auto& c : cases) {
    StepEnv e;
    ASSERT_TRUE(upsert_profile(e.db(), "local-parent", "Parent", std::nullopt));
    c.cloud(e.env.backend);
    ASSERT_TRUE(pull_settings(*e.service, e.db(), "child-1", nullptr)) << c.name;
    EXPECT_EQ(local_names(e.db()), c.names) << c.name;
  }
  StepEnv e;
  e.env.backend.script("/rest/v1/rpc/device_get_config", {.status = 200, .body = R"({"success":true})"});
  auto before = local_names(e.db());
  ASSERT_TRUE(pull_settings(*e.service, e.db(), "child-1", nullptr));
  EXPECT_EQ(local_names(e.db()), before);  // no "profiles" key: nothing deleted
}

TEST(ProfileMirror, AProfileReplacedByNameHandsOverThePassAndItsScheduleComesFromAFreshFetch) {
  StepEnv e;
  e.env.backend.remove_profile("child-1");
  e.env.backend.add_profile("family-1", "cloud-ada", "Ada");
  e.env.backend.set_weekly_schedule("cloud-ada",
                                    Json::parse(R"([{"day_of_week":2,"limit_minutes":50,"enabled":true}])"));
  std::vector<std::string> ended;
  auto outcome = pull_config(*e.service, e.db(), "child-1", [&](const std::string& id) { ended.push_back(id); });
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_EQ(outcome->new_active_profile_id, "cloud-ada");
  EXPECT_EQ(outcome->schedule_entries, 1u);
  EXPECT_NE(outcome->fingerprint, 0u);
  EXPECT_EQ(std::count(ended.begin(), ended.end(), "child-1"), 1);
  auto fetches = e.env.backend.requests_to("/rest/v1/rpc/device_get_config");
  ASSERT_EQ(fetches.size(), 2u);
  EXPECT_EQ(fetches[1].json["p_active_child_id"], "cloud-ada");
  EXPECT_EQ(limit_on(e.db(), "cloud-ada", 2), 50);
  const auto names = local_names(e.db());
  EXPECT_NE(std::find(names.begin(), names.end(), "Ada"), names.end());
}

void closed_logs(Database& db, const std::string& profile, int n) {
  for (int i = 0; i < n; ++i) {
    auto id = insert_usage_log(db, profile, "2026-03-14", fmt::format("2026-03-14T08:{:02}:00+00:00", i));
    ASSERT_TRUE(end_usage_log(db, *id, fmt::format("2026-03-14T08:{:02}:30+00:00", i), 0.5));
  }
}

// A profile the family no longer lists: its logs get one upload run per pull, its login ends first.
TEST(ProfileMirror, ADeletedProfileGetsOneUploadRunPerPullAndGoesOnceNothingTheBackendTakesIsLeft) {
  struct Case {
    const char* name;
    std::function<void(testing::FakeBackend&)> backend;  // after the family stopped listing child-1
    std::vector<std::vector<std::string>> names;         // local profiles after each pull
    size_t uploaded;                                     // logs the backend stored in the end
  };
  const Case cases[] = {
      {"a backlog drains over two pulls",
       [](auto& b) { b.add_profile("family-2", "child-1", "Ada"); },  // gone from the family, rows kept
       {{"Ada", "Bo"}, {"Bo"}},
       30},
      {"the backend says the child is gone: deleted at once", [](auto&) {}, {{"Bo"}}, 0},
      {"no network: kept for the next pull",
       [](auto& b) { b.script("/rest/v1/usage_logs", {.drop = true}); },
       {{"Ada", "Bo"}, {"Ada", "Bo"}},
       0},
      {"a server error: kept for the next pull",
       [](auto& b) { b.script("/rest/v1/usage_logs", {.status = 503, .body = R"({"message":"unavailable"})"}); },
       {{"Ada", "Bo"}, {"Ada", "Bo"}},
       0},
      {"a refusal that does not say the child is gone: kept",
       [](auto& b) {
         b.script("/rest/v1/usage_logs", {.status = 409, .body = R"({"code":"23505","message":"duplicate key"})"});
       },
       {{"Ada", "Bo"}, {"Ada", "Bo"}},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StepEnv e;
    e.env.backend.remove_profile("child-1");
    e.env.backend.add_profile("family-1", "child-2", "Bo");
    c.backend(e.env.backend);
    closed_logs(e.db(), "child-1", 30);
    std::vector<std::string> ended;
    EndLogin end_login = [&](const std::string& id) { ended.push_back(id); };
    for (const auto& names : c.names) {
      ASSERT_TRUE(pull_settings(*e.service, e.db(), "child-2", end_login));
      EXPECT_EQ(local_names(e.db()), names);
    }
    EXPECT_EQ(e.env.backend.table("usage_logs").size(), c.uploaded);
    EXPECT_LE(e.env.backend.requests_to("/rest/v1/usage_logs").size(), 25u * c.names.size());
    EXPECT_EQ(std::count(ended.begin(), ended.end(), "child-1"), static_cast<long>(c.names.size()));
  }
}

TEST(ProfileMirror, AStoreThatRefusesWritesEndsThePullAfterOneUpload) {
  StepEnv e;
  e.env.backend.remove_profile("child-1");
  e.env.backend.add_profile("family-2", "child-1", "Ada");
  e.env.backend.add_profile("family-1", "child-2", "Bo");
  e.env.backend.set_child_settings("child-2", {{"daily_limit_minutes", 45}});
  closed_logs(e.db(), "child-1", 3);
  ASSERT_TRUE(e.db().lock()->exec_script("PRAGMA query_only = ON;"));
  auto pulled = pull_settings(*e.service, e.db(), "child-2", nullptr);
  ASSERT_TRUE(e.db().lock()->exec_script("PRAGMA query_only = OFF;"));
  EXPECT_FALSE(pulled) << "the settings cannot be written either";
  EXPECT_EQ(e.env.backend.requests_to("/rest/v1/usage_logs").size(), 1u) << "a log that cannot be marked goes once";
  const auto names = local_names(e.db());
  EXPECT_NE(std::find(names.begin(), names.end(), "Ada"), names.end());
}

// The family's profiles are mirrored before the settings are written, which may name a child the
// reply brings; settings of a child that is nowhere local wait for a later pull.
TEST(ProfileMirror, SettingsForAChildTheReplyIntroducesAreStored) {
  StepEnv e;
  e.env.backend.add_profile("family-1", "child-2", "Bo");
  e.env.backend.set_child_settings("child-2", {{"daily_limit_minutes", 45}, {"screen_locked", true}});
  auto outcome = pull_config(*e.service, e.db(), "child-2", nullptr);
  ASSERT_TRUE(outcome) << outcome.error().display();
  EXPECT_TRUE(outcome->applied);
  EXPECT_EQ(load_profile_settings(e.db(), "child-2")->daily_limit_minutes, 45);
  EXPECT_TRUE(load_screen_lock(e.db(), "child-2")->locked);

  auto ghost =
      apply_device_config(*e.service, e.db(), reply_with({{"daily_limit_minutes", 30}}, "ghost"), "child-1", nullptr);
  ASSERT_TRUE(ghost) << ghost.error().display();
  EXPECT_TRUE(ghost->applied);
  auto ghost_rows = e.db().lock()->query_one<int64_t>(
      "SELECT COUNT(*) FROM profile_settings WHERE profile_id = 'ghost'", sql::first_int64);
  EXPECT_EQ(ghost_rows, 0);
  EXPECT_TRUE(load_settings(e.db())->onboarding_completed) << "the device's own flags still apply";
}

TEST(WeeklySchedulePull, WritesTheParentsDaysAndFillsTheRest) {
  struct Case {
    const char* name;
    Json reply;
    size_t entries;
    std::vector<std::pair<int, int32_t>> limits;  // (day, limit) checked afterwards
  };
  const Case cases[] = {
      {"schedule on, no days given: seven defaults",
       {{"settings", {{"use_weekly_schedule", true}}}},
       7,
       {{0, 120}, {6, 120}}},
      {"schedule off, no days: nothing", {{"settings", {{"use_weekly_schedule", false}}}}, 0, {{1, 75}}},
      {"one day plus six filled",
       {{"weekly_schedule", {{{"day_of_week", 1}, {"limit_minutes", 90}}}},
        {"settings", {{"use_weekly_schedule", true}}}},
       7,
       {{1, 90}, {2, 120}}},
      {"a fractional limit is the default",
       {{"weekly_schedule", {{{"day_of_week", 3}, {"limit_minutes", 45.5}}}}},
       1,
       {{3, 120}}},
      {"a day that is no weekday is set aside, the rest still written",
       {{"weekly_schedule",
         {{{"day_of_week", 7}, {"limit_minutes", 30}}, {{"day_of_week", 4}, {"limit_minutes", 40}}}}},
       1,
       {{4, 40}}},
  };
  for (const auto& c : cases) {
    StepEnv e;
    ASSERT_TRUE(save_weekly_schedule_day(e.db(), "child-1", 1, 75, 0));
    auto written = pull_weekly_schedule(*e.service, e.db(), "child-1", c.reply);
    ASSERT_TRUE(written) << c.name;
    EXPECT_EQ(written->size(), c.entries) << c.name;
    for (auto [day, limit] : c.limits) EXPECT_EQ(limit_on(e.db(), "child-1", day), limit) << c.name;
  }
  StepEnv e;
  auto written = pull_weekly_schedule(*e.service, e.db(), "child-1",
                                      Json{{"weekly_schedule", {{{"day_of_week", 5}, {"enabled", "yes"}}}}});
  EXPECT_TRUE(written->at(0).enabled);
}

}  // namespace
}  // namespace holvanta
