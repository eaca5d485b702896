#include <gtest/gtest.h>

#include <regex>

#include "commands/session.hpp"
#include "commands/timer.hpp"
#include "commands_fixture.hpp"

namespace holvanta::testing {
namespace {

class SessionTest : public CommandsTest {
 public:
  Json ok(const Result<Json>& r) {
    EXPECT_TRUE(r.has_value()) << r.error().message;
    return r.value_or(Json());
  }
};

TEST_F(SessionTest, CreateListAndRefuseADuplicateName) {
  ASSERT_TRUE(delete_profile_data(db(), child_).has_value());
  EXPECT_EQ(ok(get_profiles(*state_)), Json::array());

  const Json id = ok(create_profile(*state_, "anna", std::nullopt));
  ASSERT_TRUE(id.is_string());
  EXPECT_TRUE(std::regex_match(id.get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  ok(create_profile(*state_, "Ben", std::string("https://img.test/b.png")));
  const Json list = ok(get_profiles(*state_));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "Ben");  // byte order
  EXPECT_EQ(list[1]["avatarUrl"], nullptr);
  EXPECT_EQ(list[1]["pinHash"], nullptr);
  EXPECT_EQ(load_profile_settings(db(), id.get<std::string>())->daily_limit_minutes, 120);
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_settings"), 2);

  auto dup = create_profile(*state_, "anna", std::nullopt);
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().message, "profile_name_taken");
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_settings"), 2);
  ok(create_profile(*state_, "Anna", std::nullopt));  // names differ by case: a different name
}

TEST_F(SessionTest, ANameIsStoredTrimmedAndABlankOneIsRefused) {
  for (const char* blank : {"", "   ", "\t\n", "\u3000"}) {
    auto r = create_profile(*state_, blank, std::nullopt);
    ASSERT_FALSE(r.has_value()) << '"' << blank << '"';
    EXPECT_EQ(r.error().message, "profile_name_blank");
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 1);
  ok(create_profile(*state_, "  Ada ", std::nullopt));
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles WHERE name = 'Ada'"), 1);
  // The trimmed name is the one compared with the others.
  EXPECT_EQ(create_profile(*state_, "Ada\t", std::nullopt).error().message, "profile_name_taken");
}

TEST_F(SessionTest, LoginSwitchesProfileClosingThePreviousSession) {
  const std::string ben = add_profile("ben", "Ben");
  pair();
  ASSERT_EQ(ok(login_profile(app_, *state_, *monitor_, child_, std::nullopt)), true);
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  clock_->advance(std::chrono::minutes(5));
  app_.process->sync_signal.take();

  ASSERT_EQ(ok(login_profile(app_, *state_, *monitor_, ben, std::nullopt)), true);
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE end_time IS NULL"), 0);
  EXPECT_FALSE(stored_day(child_, "2025-03-10").is_active);
  EXPECT_EQ(state_->active_profile_id->get(), ben);
  EXPECT_EQ(monitor_->profile_id(), ben);
  EXPECT_EQ(load_settings(db())->last_active_profile_id, ben);
  EXPECT_EQ(load_device_config(db())->profile_id, ben);
  EXPECT_DOUBLE_EQ(stored_day(ben, "2025-03-10").remaining_minutes, 120);  // today's row prepared
  EXPECT_EQ(app_.process->sync_signal.take() & JOB_BUDGET, JOB_BUDGET);

  // An id without a profile becomes active all the same, but reads as null.
  ASSERT_EQ(ok(login_profile(app_, *state_, *monitor_, "ghost", std::nullopt)), true);
  EXPECT_EQ(ok(get_active_profile(*state_)), nullptr);
}

TEST_F(SessionTest, LogoutClosesUsageClearsTheProfileAndTellsTheParent) {
  pair();
  login(child_);
  set_monitor_profile(*monitor_, child_);
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  EXPECT_EQ(ok(logout_profile(app_, *state_, *monitor_)), nullptr);
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE end_time IS NULL"), 0);
  EXPECT_FALSE(state_->active_profile_id->get().has_value());
  EXPECT_FALSE(monitor_->profile_id().has_value());
  EXPECT_EQ(ok(get_active_profile(*state_)), nullptr);
  auto sent = transport_->sent("device_enqueue_notification");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body["p_type"], "session_logout");
  EXPECT_EQ(sent[0].body["p_params"]["child_name"], "Child");
  EXPECT_EQ(ok(logout_profile(app_, *state_, *monitor_)), nullptr);  // without a profile: still null
}

TEST_F(SessionTest, DeletingTheActiveProfileEndsItsLoginAndItsRows) {
  login(child_);
  set_monitor_profile(*monitor_, child_);
  ASSERT_TRUE(start_timer(app_, *state_).has_value());
  ASSERT_TRUE(save_weekly_schedule_day(db(), child_, 2, 60, 1).has_value());
  pair();

  EXPECT_EQ(ok(delete_profile(app_, *state_, child_)), nullptr);
  for (const char* table :
       {"profiles", "profile_settings", "daily_state_new", "usage_logs", "profile_weekly_schedule"}) {
    EXPECT_EQ(count(fmt::format("SELECT COUNT(*) FROM {}", table)), 0) << table;
  }
  EXPECT_FALSE(state_->active_profile_id->get().has_value());
  EXPECT_FALSE(monitor_->profile_id().has_value());
  ASSERT_EQ(transport_->sent("device_delete_profile").size(), 1u);
  EXPECT_EQ(transport_->sent("device_delete_profile")[0].body["p_id"], child_);

  // Another profile's deletion leaves the login alone; a refused backend call still answers null.
  const std::string ben = add_profile("ben", "Ben");
  const std::string cem = add_profile("cem", "Cem");
  login(ben);
  transport_->reply("device_delete_profile", HttpResponse{500, "nope", {}});
  EXPECT_EQ(ok(delete_profile(app_, *state_, cem)), nullptr);
  EXPECT_EQ(state_->active_profile_id->get(), ben);
}

TEST_F(SessionTest, ProfileSettingsReadDefaultsAndWriteWholeRecords) {
  const Json defaults = ok(get_profile_settings(*state_, "nobody"));
  EXPECT_EQ(defaults["profileId"], "nobody");
  EXPECT_EQ(defaults["dailyLimitMinutes"], 120);
  EXPECT_EQ(defaults["idlePauseSeconds"], 300);
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_settings WHERE profile_id = 'nobody'"), 0);

  ProfileSettings on;
  on.profile_id = child_;
  on.track_sites = true;
  on.eye_break_reminder = true;
  ASSERT_TRUE(save_profile_settings(db(), on).has_value());
  Json update = Json(profile_settings_to_json(on));
  update.erase("trackSites");
  update.erase("eyeBreakReminder");
  update["idlePauseSeconds"] = 45;
  EXPECT_EQ(ok(update_profile_settings(*state_, profile_settings_from_json(update).value())), nullptr);
  const Json read = ok(get_profile_settings(*state_, child_));
  EXPECT_EQ(read["trackSites"], false);
  EXPECT_EQ(read["eyeBreakReminder"], false);
  EXPECT_EQ(read["idlePauseSeconds"], 45);

  update["profileId"] = "nobody";
  EXPECT_FALSE(update_profile_settings(*state_, profile_settings_from_json(update).value())
                   .has_value());  // the foreign key refuses it
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_settings WHERE profile_id = 'nobody'"), 0);
}

}  // namespace
}  // namespace holvanta::testing
