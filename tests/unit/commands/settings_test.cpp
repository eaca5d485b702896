#include <gtest/gtest.h>

#include <functional>

#include "commands/autostart.hpp"
#include "commands/data_reset.hpp"
#include "commands/settings.hpp"
#include "commands/weekly_schedule.hpp"
#include "commands_fixture.hpp"
#include "support/at.hpp"
#include "support/log_capture.hpp"

namespace holvanta::testing {
namespace {

class SettingsTest : public CommandsTest {
 public:
  Result<Json> update(const Json& j) {
    HV_ASSIGN(auto u, settings_update_from_json(j));
    return update_settings(app_, *state_, u);
  }
  SettingsRow row() { return load_settings(db()).value(); }
  ProfileSettings ps() { return load_profile_settings(db(), child_).value(); }
};

TEST_F(SettingsTest, GetSettingsFallsBackToDefaultsAndTheDeviceName) {
  SettingsRow r = row();
  r.device_name = "Kid's laptop";
  ASSERT_TRUE(save_settings(db(), r).has_value());
  ProfileSettings custom = ps();
  custom.daily_limit_minutes = 45;
  ASSERT_TRUE(save_profile_settings(db(), custom).has_value());

  Json one = get_settings(*state_).value();  // the only profile stands in for an active one
  EXPECT_EQ(one.size(), 18u);
  EXPECT_EQ(one["dailyLimitMinutes"], 45);
  EXPECT_EQ(one["childName"], "Child");
  EXPECT_EQ(one["language"], "tr");
  EXPECT_EQ(one["uninstallProtectionEnabled"], true);

  add_profile("ben", "Ben");
  Json two = get_settings(*state_).value();
  EXPECT_EQ(two["dailyLimitMinutes"], 120);
  EXPECT_EQ(two["childName"], "Kid's laptop");
  EXPECT_EQ(two["showExpiredActionButtons"], true);

  login("ben");
  EXPECT_EQ(get_settings(*state_).value()["childName"], "Ben");
}

// Each member alone: where it is written, and which pushes a paired device makes.
TEST_F(SettingsTest, EachMemberAloneWritesItsTargetAndItsPush) {
  login(child_);
  pair();
  struct Case {
    Json member;
    std::function<bool(SettingsTest&)> written;
    std::string pushed_as;  // the settings push's parameter; empty: no settings push
  };
  const std::vector<Case> cases = {
      {{{"language", "en"}}, [](auto& t) { return t.row().language == "en"; }, ""},
      {{{"hiddenMode", true}}, [](auto& t) { return t.row().hidden_mode; }, "p_hidden_mode"},
      {{{"onboardingCompleted", true}}, [](auto& t) { return t.row().onboarding_completed; }, ""},
      {{{"autoStart", true}}, [](auto& t) { return t.row().auto_start; }, "p_auto_start"},
      {{{"pauseRequiresPin", true}}, [](auto& t) { return t.row().pause_requires_pin; }, "p_pause_requires_pin"},
      {{{"autoStartTimer", true}}, [](auto& t) { return t.row().auto_start_timer; }, "p_auto_start_timer"},
      {{{"autoLoginMode", "fixed"}}, [](auto& t) { return t.row().auto_login_mode == "fixed"; }, ""},
      {{{"autoLoginProfileId", "p9"}}, [](auto& t) { return t.row().auto_login_profile_id == "p9"; }, ""},
      {{{"lastActiveProfileId", "p8"}}, [](auto& t) { return t.row().last_active_profile_id == "p8"; }, ""},
      {{{"autoUpdate", true}}, [](auto& t) { return t.row().auto_update; }, "p_auto_update"},
      {{{"uninstallProtectionEnabled", false}},
       [](auto& t) { return !t.row().uninstall_protection_enabled; },
       "p_uninstall_protection_enabled"},
      {{{"dailyLimitMinutes", 75}}, [](auto& t) { return t.ps().daily_limit_minutes == 75; }, "p_daily_limit_minutes"},
      {{{"warningMinutes", 3}}, [](auto& t) { return t.ps().warning_minutes == 3; }, "p_warning_minutes"},
      {{{"timeExpiredAction", "nap"}},
       [](auto& t) { return t.ps().time_expired_action == "nap"; },
       "p_time_expired_action"},
      {{{"useWeeklySchedule", true}}, [](auto& t) { return t.ps().use_weekly_schedule; }, "p_use_weekly_schedule"},
      {{{"timeExpiredCountdownMinutes", 9}},
       [](auto& t) { return t.ps().time_expired_countdown_minutes == 9; },
       "p_time_expired_countdown_minutes"},
      {{{"showExpiredActionButtons", false}},
       [](auto& t) { return !t.ps().show_expired_action_buttons; },
       "p_show_expired_action_buttons"},
      {{{"weeklySchedule", {{{"dayOfWeek", 3}, {"limitMinutes", 50}, {"enabled", false}}}}},
       [](auto& t) {
         auto w = load_weekly_schedule(t.db(), t.child_).value();
         return w.size() == 1 && w[0] == WeeklyScheduleEntry{3, 50, false};
       },
       ""},
      {{{"childName", "Mia"}}, [](auto& t) { return list_profiles(t.db()).value()[0].name == "Mia"; }, ""},
  };
  for (const auto& c : cases) {
    const std::string key = c.member.begin().key();
    SCOPED_TRACE(key);
    const size_t sent_before = transport_->sent().size();
    auto r = update(c.member);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_TRUE(c.written(*this));

    const auto sent = transport_->sent();
    std::vector<std::string> names;
    for (size_t i = sent_before; i < sent.size(); ++i) names.push_back(sent[i].name);
    std::vector<std::string> expected;
    if (key == "weeklySchedule") expected.push_back("device_update_weekly_schedule");
    if (!c.pushed_as.empty()) expected.push_back("device_update_settings");
    if (key == "childName") expected = {"profiles", "device_upsert_profile"};
    EXPECT_EQ(names, expected);
    if (!c.pushed_as.empty()) {
      // Token, child id and the twelve parameters; only the submitted one, under its name, is not null.
      const auto body = last(sent).body;
      EXPECT_EQ(body.size(), 14u);
      EXPECT_EQ(body["p_child_id"], child_);
      for (const auto& [k, v] : body.items()) {
        if (k == "p_device_token" || k == "p_child_id") continue;
        EXPECT_EQ(v, k == c.pushed_as ? c.member.begin().value() : Json(nullptr)) << k;
      }
    }
    // Undo the use of the weekly schedule so the next member starts alike.
    ProfileSettings reset = ps();
    reset.use_weekly_schedule = false;
    ASSERT_TRUE(save_profile_settings(db(), reset).has_value());
  }
}

TEST_F(SettingsTest, WeeklyScheduleIsFilledInOnlyWhileInUse) {
  login(child_);
  pair();
  const Json monday = {{"weeklySchedule", {{{"dayOfWeek", 1}, {"limitMinutes", 90}, {"enabled", true}}}}};
  ASSERT_TRUE(update(monday).has_value());
  EXPECT_EQ(load_weekly_schedule(db(), child_).value().size(), 1u);
  EXPECT_EQ(transport_->sent("device_update_weekly_schedule").back().body["p_schedule"],
            (Json{{{"dayOfWeek", 1}, {"limitMinutes", 90}, {"enabled", true}}}));

  Json on = monday;
  on["useWeeklySchedule"] = true;
  on["weeklySchedule"][0]["limitMinutes"] = 80;
  ASSERT_TRUE(update(on).has_value());
  const auto week = load_weekly_schedule(db(), child_).value();
  ASSERT_EQ(week.size(), 7u);
  EXPECT_EQ(week[1], (WeeklyScheduleEntry{1, 80, true}));
  EXPECT_EQ(week[5], (WeeklyScheduleEntry{5, 120, true}));
  EXPECT_EQ(transport_->sent("device_update_weekly_schedule").back().body["p_schedule"].size(), 7u);
}

TEST_F(SettingsTest, RenamingToAnotherProfilesNameIsRefusedAndWritesNothing) {
  add_profile("ben", "Ben");
  login(child_);
  auto r = update({{"childName", "Ben"}, {"dailyLimitMinutes", 30}, {"language", "en"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "profile_name_taken");
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles WHERE name = 'Ben'"), 1);
  EXPECT_EQ(ps().daily_limit_minutes, 120);
  EXPECT_EQ(row().language, "tr");

  ASSERT_TRUE(update({{"childName", "Child"}}).has_value());  // its own name is no clash
  ASSERT_TRUE(update({{"childName", "ben"}}).has_value());    // names compare exactly
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles WHERE name = 'ben'"), 1);
}

// A name is stored as creating stores it, without the white space around it: " Ben" would stand
// beside "Ben" and read the same.
TEST_F(SettingsTest, RenamingDropsTheWhiteSpaceAroundTheNameAsCreatingDoes) {
  add_profile("ben", "Ben");
  login(child_);
  auto r = update({{"childName", " Ben\t"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "profile_name_taken");
  ASSERT_TRUE(update({{"childName", "  Ada  "}}).has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles WHERE name = 'Ada'"), 1);
}

// A rename the store refuses is the command's error, never a success with the old name kept.
TEST_F(SettingsTest, AFailedRenameIsAnError) {
  login(child_);
  ASSERT_TRUE(db().lock()
                  ->exec_script("CREATE TRIGGER refuse_rename BEFORE UPDATE OF name ON profiles "
                                "BEGIN SELECT RAISE(ABORT, 'renames refused'); END;")
                  .has_value());
  auto r = update({{"childName", "Ada"}});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("renames refused"), std::string::npos) << r.error().message;
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles WHERE name = 'Child'"), 1);
}

TEST_F(SettingsTest, RenamingToABlankNameIsRefusedAndWritesNothing) {
  login(child_);
  auto r = update({{"childName", "  "}, {"dailyLimitMinutes", 30}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "profile_name_blank");
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles WHERE name = 'Child'"), 1);
  EXPECT_EQ(ps().daily_limit_minutes, 120);
}

// A name the store refuses to write is the reply's error, not a silent success.
TEST_F(SettingsTest, ARenameTheStoreRefusesIsAnError) {
  login(child_);
  ASSERT_TRUE(db().lock()->execute(
      "CREATE TRIGGER refuse BEFORE UPDATE OF name ON profiles BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  auto r = update({{"childName", "Mia"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "disk full");
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles WHERE name = 'Child'"), 1);
}

// An unreadable settings row is reported; defaults standing in for it would be saved back.
TEST_F(SettingsTest, AnUnreadableProfileSettingsRowIsAnErrorAndIsNeverOverwritten) {
  login(child_);
  ASSERT_TRUE(db().lock()
                  ->execute("UPDATE profile_settings SET daily_limit_minutes = 30, pause_on_idle = 1, "
                            "idle_pause_seconds = 90, warning_minutes = NULL WHERE profile_id = ?1",
                            child_)
                  .has_value());
  auto got = get_settings(*state_);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind, ErrorKind::InvalidType);
  auto updated = update({{"timeExpiredAction", "logout"}});
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().kind, ErrorKind::InvalidType);
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_settings WHERE daily_limit_minutes = 30 AND pause_on_idle = 1 AND "
                  "idle_pause_seconds = 90 AND warning_minutes IS NULL AND time_expired_action = 'screen'"),
            1);
}

TEST_F(SettingsTest, NoSettingsProfileSavesTheRowOnly) {
  add_profile("ben", "Ben");
  pair();
  bool dock_applied = false;
  app_.process->apply_dock_policy = [&](const AppHandle&) { dock_applied = true; };
  ASSERT_TRUE(update({{"hiddenMode", true}, {"dailyLimitMinutes", 30}, {"childName", "X"}}).has_value());
  EXPECT_TRUE(row().hidden_mode);
  EXPECT_EQ(ps().daily_limit_minutes, 120);
  EXPECT_TRUE(transport_->sent().empty());
  EXPECT_TRUE(dock_applied);
}

TEST_F(SettingsTest, PairedWithoutATokenLogsEachPushAsNotRegistered) {
  login(child_);
  pair(/*with_token=*/false);
  LogCapture logs;
  auto r = update({{"autoUpdate", true}, {"weeklySchedule", Json::array()}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(logs.messages(log::Level::Warn),
            (std::vector<std::string>{"[Settings] Weekly schedule push failed: Not registered",
                                      "[Settings] Settings push failed: Not registered"}));
  EXPECT_TRUE(transport_->sent().empty());
}

TEST_F(SettingsTest, DecodingRefusesWrongTypes) {
  const std::vector<std::pair<Json, std::string>> bad = {
      {{{"dailyLimitMinutes", 90.5}}, "invalid type: floating point `90.5`, expected i32"},
      {{{"dailyLimitMinutes", 3000000000LL}}, "invalid value: integer `3000000000`, expected i32"},
      {{{"hiddenMode", 1}}, "invalid type: integer `1`, expected a boolean"},
      {{{"language", false}}, "invalid type: boolean `false`, expected a string"},
      {{{"weeklySchedule", {{{"dayOfWeek", 1}, {"enabled", true}}}}}, "missing field `limitMinutes`"},
  };
  for (const auto& [j, text] : bad) {
    auto s = settings_update_from_json(j);
    ASSERT_FALSE(s.has_value()) << j.dump();
    EXPECT_EQ(s.error().message, text);
  }
  EXPECT_TRUE(settings_update_from_json({{"language", nullptr}, {"unknown", 1}}).has_value());
}

TEST_F(SettingsTest, WeeklyScheduleCommandsUseTheSettingsProfile) {
  EXPECT_EQ(get_weekly_schedule(*state_).value().size(), 7u);  // the only profile, seven defaults
  ASSERT_TRUE(update_weekly_schedule(*state_, 1, 60, true).has_value());
  ASSERT_TRUE(update_weekly_schedule(*state_, 5, 30, false).has_value());
  ASSERT_TRUE(update_weekly_schedule(*state_, 5, 40, true).has_value());  // replaces
  EXPECT_EQ(get_weekly_schedule(*state_).value(), (Json{{{"dayOfWeek", 1}, {"limitMinutes", 60}, {"enabled", true}},
                                                        {{"dayOfWeek", 5}, {"limitMinutes", 40}, {"enabled", true}}}));
  EXPECT_FALSE(update_weekly_schedule(*state_, 7, 60, true).has_value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_weekly_schedule"), 2);

  add_profile("ben", "Ben");
  EXPECT_EQ(get_weekly_schedule(*state_).error().message, "No active profile");
  EXPECT_EQ(update_weekly_schedule(*state_, 1, 1, true).error().message, "No active profile");
}

TEST_F(SettingsTest, ResetDatabaseKeepsProfilesAndPairing) {
  login(child_);
  pair();
  store_pin("123456");
  add_closed_log(child_, "2025-03-10", 10);
  ASSERT_TRUE(update({{"onboardingCompleted", true}, {"language", "en"}, {"autoUpdate", true}}).has_value());
  open_parent_session();

  EXPECT_EQ(reset_database(*state_).value(), nullptr);
  const SettingsRow r = row();
  EXPECT_FALSE(r.onboarding_completed);
  EXPECT_EQ(r.language, "tr");
  EXPECT_TRUE(r.auto_update);  // kept
  EXPECT_FALSE(has_pin_hash(db()).value());
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 1);
  EXPECT_TRUE(load_device_config(db()).value().paired());
  EXPECT_EQ(count("SELECT warning_minutes FROM settings"), 5);
}

TEST_F(SettingsTest, ClearUsageHistoryTouchesOnlyTheActiveProfile) {
  const std::string ben = add_profile("ben", "Ben");
  add_closed_log(child_, "2025-03-10", 10);
  add_closed_log(ben, "2025-03-10", 20);
  EXPECT_EQ(clear_usage_history(app_, *state_).error().message, "No active profile");
  login(child_);
  EXPECT_EQ(clear_usage_history(app_, *state_).value(), nullptr);
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE profile_id = 'ben'"), 1);
}

TEST_F(SettingsTest, AutostartGoesThroughTheShell) {
  EXPECT_EQ(is_autostart_enabled(app_).value(), false);
  ASSERT_TRUE(set_autostart(app_, true).has_value());
  EXPECT_EQ(is_autostart_enabled(app_).value(), true);
  shell_->inject_failure("autostart");
  EXPECT_EQ(set_autostart(app_, false).error().message, "injected failure: autostart");
}

}  // namespace
}  // namespace holvanta::testing
