// The bodies of this area as the web interface reaches them: through the dispatcher's table.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dispatched_commands.hpp"

namespace holvanta::testing {
namespace {

using DispatchTest = DispatchedCommandsTest;

TEST_F(DispatchTest, RecordArgumentsAreCheckedBeforeTheBodyRuns) {
  Json settings = Json(profile_settings_to_json(load_profile_settings(db(), child_).value()));
  settings["dailyLimitMinutes"] = 90.5;
  EXPECT_EQ(call("update_profile_settings", {{"settings", settings}}),
            "invalid args `settings` for command `update_profile_settings`: invalid type: floating point `90.5`, "
            "expected i32");
  settings["dailyLimitMinutes"] = 90;
  settings["autoLogin"] = 1;
  EXPECT_TRUE(call("update_profile_settings", {{"settings", settings}}).starts_with("invalid args `settings`"));
  settings.erase("autoLogin");
  EXPECT_EQ(call("update_profile_settings", {{"settings", settings}}),
            "invalid args `settings` for command `update_profile_settings`: missing field `autoLogin`");
  EXPECT_EQ(load_profile_settings(db(), child_)->daily_limit_minutes, 120);

  EXPECT_EQ(call("update_settings", {{"settings", {{"hiddenMode", "yes"}}}}),
            "invalid args `settings` for command `update_settings`: invalid type: string \"yes\", expected a boolean");
  EXPECT_FALSE(load_settings(db())->hidden_mode);
  EXPECT_EQ(call("update_settings", {{"settings", {{"language", "en"}}}}), "null");
  EXPECT_EQ(load_settings(db())->language, "en");
}

TEST_F(DispatchTest, MainAndTaskBodiesAnswerThroughTheTable) {
  EXPECT_EQ(call("login_profile", {{"profileId", child_}, {"pin", "ignored"}}), "true");
  EXPECT_EQ(call("start_timer", Json::object()), "null");
  EXPECT_EQ(call("update_remaining_time", {{"remainingMinutes", 12}, {"usedMinutes", 1}}), "true");
  store_pin("123456");
  EXPECT_EQ(call("add_time", {{"minutes", 5}}), "parent_auth_required");
  EXPECT_EQ(call("verify_pin_cmd", {{"pin", "123456"}}), "true");
  EXPECT_EQ(call("add_time", {{"minutes", 5}}), "null");
  EXPECT_EQ(call("is_session_locked", Json::object()), "false");
}

// The interface and its tests read replies as text: an object's keys come in the order its record
// lists them, never sorted.
TEST_F(DispatchTest, RepliesKeepTheKeyOrderOfTheirRecords) {
  login(child_);
  add_closed_log(child_, "2025-03-10", 12.5);
  const std::string created = list_profiles(db()).value().front().created_at;  // the store's own timestamp
  const std::string profile =
      fmt::format(R"({{"id":"{}","name":"Child","avatarUrl":null,"pinHash":null,"createdAt":"{}"}})", child_, created);
  const std::string day_of_week = R"({"dayOfWeek":0,"limitMinutes":120,"enabled":true})";
  struct Case {
    const char* command;
    Json args;
    std::string reply;
  };
  const Case cases[] = {
      {"get_daily_state", Json::object(),
       fmt::format(R"({{"profileId":"{}","date":"2025-03-10","remainingMinutes":107.5,"extraMinutes":0.0,)"
                   R"("usedMinutes":12.5,"manualMinutes":0.0,"isActive":false,"offTimerMinutes":0.0,)"
                   R"("manualLimit":null,"othersUsed":0.0,"othersBonus":0.0,"dayAdjust":0.0}})",
                   child_)},
      {"get_settings", Json::object(),
       R"({"dailyLimitMinutes":120,"warningMinutes":10,"timeExpiredAction":"screen","hiddenMode":false,)"
       R"("language":"tr","onboardingCompleted":false,"autoStart":false,"pauseRequiresPin":false,)"
       R"("autoStartTimer":false,"childName":"Child","useWeeklySchedule":false,"autoLoginMode":"last_active",)"
       R"("autoLoginProfileId":null,"lastActiveProfileId":null,"timeExpiredCountdownMinutes":5,)"
       R"("showExpiredActionButtons":true,"autoUpdate":false,"uninstallProtectionEnabled":true})"},
      {"get_profiles", Json::object(), "[" + profile + "]"},
      {"get_active_profile", Json::object(), profile},
      {"get_profile_settings",
       {{"profileId", child_}},
       fmt::format(R"({{"profileId":"{}","dailyLimitMinutes":120,"warningMinutes":10,"timeExpiredAction":"screen",)"
                   R"("useWeeklySchedule":false,"autoLogin":true,"timeExpiredCountdownMinutes":5,)"
                   R"("showExpiredActionButtons":true,"pauseOnIdle":false,"idlePauseSeconds":300,)"
                   R"("trackSites":false,"eyeBreakReminder":false}})",
                   child_)},
      {"get_usage_stats",
       {{"startDate", "2025-03-10"}, {"endDate", "2025-03-10"}},
       fmt::format(R"([{{"id":1,"profileId":"{}","date":"2025-03-10","startTime":"2025-03-10T08:00:00+03:00",)"
                   R"("endTime":"2025-03-10T08:00:00+03:00","durationMinutes":12.5,"wasForceStopped":false}}])",
                   child_)},
      {"get_screen_lock", Json::object(), R"({"locked":false,"message":null,"lockedAt":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.command, c.args), c.reply) << c.command;
  EXPECT_TRUE(call("get_weekly_schedule", Json::object()).starts_with("[" + day_of_week + ","));
}

}  // namespace
}  // namespace holvanta::testing
