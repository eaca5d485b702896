#include "store/profiles.hpp"

#include <gtest/gtest.h>

#include "store_fixture.hpp"
#include "util/json.hpp"

using namespace holvanta;

namespace {

class ProfilesTest : public holvanta::testing::StoreTest {};

TEST_F(ProfilesTest, ListIsOrderedByNameInByteOrder) {
  ASSERT_TRUE(upsert_profile(db(), "a", "anna", std::nullopt));
  ASSERT_TRUE(upsert_profile(db(), "b", "Ben", std::string("https://x/ben.png")));
  auto list = list_profiles(db());
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& p : *list) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Ben", "Child", "anna"}));
  EXPECT_EQ(local_profile_to_json((*list)[0]).dump(),
            R"({"id":"b","name":"Ben","avatarUrl":"https://x/ben.png","pinHash":null,"createdAt":")" +
                (*list)[0].created_at + R"("})");

  exec("UPDATE profiles SET created_at = NULL WHERE id = 'a'");
  auto bad = list_profiles(db());
  ASSERT_FALSE(bad);  // one unreadable row fails the whole call
  EXPECT_EQ(bad.error().message, "Invalid column type Null at index: 4, name: created_at");
}

TEST_F(ProfilesTest, UpsertUpdatesInPlaceKeepingCreatedAtPinAndSettings) {
  ASSERT_TRUE(upsert_profile(db(), "p", "Pat", std::string("avatar")));
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_settings WHERE profile_id = 'p'"), 1);
  exec("UPDATE profiles SET created_at = '2024-01-01 00:00:00', pin_hash = 'h' WHERE id = 'p'");
  exec("UPDATE profile_settings SET daily_limit_minutes = 45 WHERE profile_id = 'p'");
  exec("INSERT INTO usage_logs (profile_id, date, start_time) VALUES ('p', 'd', 's')");

  ASSERT_TRUE(upsert_profile(db(), "p", "Patricia", std::nullopt));
  auto list = list_profiles(db());
  auto it = std::find_if(list->begin(), list->end(), [](const LocalProfile& p) { return p.id == "p"; });
  ASSERT_NE(it, list->end());
  EXPECT_EQ(*it, (LocalProfile{"p", "Patricia", std::nullopt, "h", "2024-01-01 00:00:00"}));
  EXPECT_EQ(load_profile_settings(db(), "p")->daily_limit_minutes, 45);
  EXPECT_EQ(count("SELECT COUNT(*) FROM usage_logs WHERE profile_id = 'p'"), 1);  // no cascade fired
}

TEST_F(ProfilesTest, RenameChangesOnlyTheNameAndIgnoresUnknownIds) {
  ASSERT_TRUE(rename_profile(db(), child_, "Kid"));
  ASSERT_TRUE(rename_profile(db(), "ghost", "Nobody"));
  auto list = list_profiles(db());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].name, "Kid");
}

TEST_F(ProfilesTest, DeleteRemovesTheProfileWithItsRowsAndLeavesOthers) {
  ASSERT_TRUE(upsert_profile(db(), "keep", "Keep", std::nullopt));
  for (const std::string& p : {child_, std::string("keep")}) {
    exec("INSERT INTO daily_state_new (profile_id, date, remaining_minutes) VALUES (?1, 'd', 1)", p);
    exec("INSERT INTO child_requests (profile_id) VALUES (?1)", p);
    exec("INSERT INTO profile_weekly_schedule (profile_id, day_of_week) VALUES (?1, 2)", p);
    exec("INSERT INTO usage_logs (profile_id, date, start_time) VALUES (?1, 'd', 's')", p);
    exec("INSERT INTO off_timer_logs (profile_id, date, start_time) VALUES (?1, 'd', 's')", p);
  }
  ASSERT_TRUE(delete_profile_data(db(), child_));
  for (const char* t :
       {"profile_settings", "daily_state_new", "child_requests", "profile_weekly_schedule", "usage_logs"}) {
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + t + " WHERE profile_id = '" + child_ + "'"), 0) << t;
    EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + t + " WHERE profile_id = 'keep'"), 1) << t;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM off_timer_logs"), 2);  // not touched
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 1);
  ASSERT_TRUE(delete_profile_data(db(), "ghost"));
}

TEST_F(ProfilesTest, DeleteIsAllOrNothing) {
  exec("INSERT INTO daily_state_new (profile_id, date, remaining_minutes) VALUES (?1, 'd', 1)", child_);
  // A trigger makes the last statement fail: the earlier deletes must not stay done.
  exec("CREATE TRIGGER refuse BEFORE DELETE ON profiles BEGIN SELECT RAISE(ABORT, 'refused'); END");
  auto st = delete_profile_data(db(), child_);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message, "refused");
  EXPECT_EQ(count("SELECT COUNT(*) FROM daily_state_new"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_settings"), 1);
}

// Defaults stand in only for a row that is not there: an unreadable row read as defaults would be
// saved back by the next update and would grant a full budget.
TEST_F(ProfilesTest, SettingsReadGivesTheDefaultRecordForAMissingRowAndFailsOnAnUnreadableOne) {
  ProfileSettings defaults;
  defaults.profile_id = "nobody";
  EXPECT_EQ(*load_profile_settings(db(), "nobody"), defaults);

  struct Case {
    const char* update;
    const char* error;  // null: the row reads
  } cases[] = {
      {"UPDATE profile_settings SET daily_limit_minutes = NULL",
       "Invalid column type Null at index: 0, name: daily_limit_minutes"},
      {"UPDATE profile_settings SET daily_limit_minutes = 5000000000",
       "Integer 5000000000 out of range at index: 0, name: daily_limit_minutes"},
      {"UPDATE profile_settings SET time_expired_action = x'07'",
       "Invalid column type Blob at index: 2, name: time_expired_action"},
      {"UPDATE profile_settings SET auto_login = NULL, pause_on_idle = NULL", nullptr},  // COALESCEd
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update);
    exec("DELETE FROM profile_settings");
    exec("INSERT INTO profile_settings (profile_id, daily_limit_minutes) VALUES (?1, 77)", child_);
    exec(c.update);
    auto s = load_profile_settings(db(), child_);
    if (c.error) {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message, c.error);
    } else {
      ASSERT_TRUE(s) << s.error().message;
      EXPECT_EQ(s->daily_limit_minutes, 77);
      EXPECT_TRUE(s->auto_login);
      EXPECT_FALSE(s->pause_on_idle);
    }
  }
  exec("DROP TABLE profile_settings");
  EXPECT_FALSE(load_profile_settings(db(), child_));
}

// Each member away from its default: one left out of the row or the JSON form comes back as the default.
TEST_F(ProfilesTest, EveryMemberSurvivesTheRowAndTheJsonForm) {
  const ProfileSettings s{child_, 45, 3, "logout", true, false, 9, false, true, 90, true, true};
  ASSERT_TRUE(save_profile_settings(db(), s));
  EXPECT_EQ(*load_profile_settings(db(), child_), s);
  EXPECT_EQ(*profile_settings_from_json(profile_settings_to_json(s)), s);
}

TEST_F(ProfilesTest, IdleThresholdComesFromSecondsElseMinutesAndSaveMovesItToSeconds) {
  exec(
      "UPDATE profile_settings SET idle_pause_seconds = NULL, idle_pause_minutes = 2, track_sites = 2, "
      "eye_break_reminder = 1");
  auto s = load_profile_settings(db(), child_);
  EXPECT_EQ(s->idle_pause_seconds, 120);
  EXPECT_FALSE(s->track_sites);  // 2 is not 1
  EXPECT_TRUE(s->eye_break_reminder);
  exec("UPDATE profile_settings SET idle_pause_minutes = NULL");
  EXPECT_EQ(load_profile_settings(db(), child_)->idle_pause_seconds, 300);

  ProfileSettings changed = *s;
  changed.idle_pause_seconds = 120;
  changed.time_expired_action = "logout";
  ASSERT_TRUE(save_profile_settings(db(), changed));
  EXPECT_EQ(count("SELECT idle_pause_seconds FROM profile_settings"), 120);
  EXPECT_EQ(count("SELECT idle_pause_minutes FROM profile_settings"), 5);
  EXPECT_EQ(*load_profile_settings(db(), child_), changed);

  changed.profile_id = "ghost";
  auto refused = save_profile_settings(db(), changed);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "FOREIGN KEY constraint failed");
}

TEST_F(ProfilesTest, WeeklyScheduleReadsStoredRowsOrSevenUnstoredDefaults) {
  auto week = load_weekly_schedule(db(), child_);
  ASSERT_EQ(week->size(), 7u);
  for (int d = 0; d < 7; ++d) EXPECT_EQ(week->at(static_cast<size_t>(d)), (WeeklyScheduleEntry{d, 120, true}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_weekly_schedule"), 0);

  ASSERT_TRUE(save_weekly_schedule_day(db(), child_, 5, 90, 0));
  ASSERT_TRUE(save_weekly_schedule_day(db(), child_, 1, 60, 1));
  ASSERT_TRUE(save_weekly_schedule_day(db(), child_, 1, 75, 1));  // replaces
  exec("UPDATE profile_weekly_schedule SET enabled = 2 WHERE day_of_week = 5");
  week = load_weekly_schedule(db(), child_);
  EXPECT_EQ(*week, (std::vector<WeeklyScheduleEntry>{{1, 75, true}, {5, 90, false}}));

  EXPECT_FALSE(save_weekly_schedule_day(db(), child_, 7, 60, 1));  // check constraint
  EXPECT_EQ(save_weekly_schedule_day(db(), "ghost", 1, 60, 1).error().message, "FOREIGN KEY constraint failed");
}

TEST(ProfileJson, SettingsAndScheduleEntriesDecodeWithTheirRules) {
  ProfileSettings s;
  s.profile_id = "p";
  s.track_sites = true;
  auto j = Json::parse(profile_settings_to_json(s).dump());
  EXPECT_EQ(profile_settings_to_json(s).dump(),
            R"({"profileId":"p","dailyLimitMinutes":120,"warningMinutes":10,"timeExpiredAction":"screen",)"
            R"("useWeeklySchedule":false,"autoLogin":true,"timeExpiredCountdownMinutes":5,)"
            R"("showExpiredActionButtons":true,"pauseOnIdle":false,"idlePauseSeconds":300,"trackSites":true,)"
            R"("eyeBreakReminder":false})");
  EXPECT_EQ(*profile_settings_from_json(j), s);

  auto without_optional = j;
  without_optional.erase("trackSites");
  without_optional.erase("eyeBreakReminder");
  without_optional["unknown"] = 1;
  EXPECT_FALSE(profile_settings_from_json(without_optional)->track_sites);

  auto missing = j;
  missing.erase("idlePauseSeconds");
  EXPECT_EQ(profile_settings_from_json(missing).error().message, "missing field `idlePauseSeconds`");
  auto wrong = j;
  wrong["dailyLimitMinutes"] = "120";
  EXPECT_FALSE(profile_settings_from_json(wrong));
  wrong["dailyLimitMinutes"] = 5000000000LL;
  EXPECT_FALSE(profile_settings_from_json(wrong));

  EXPECT_EQ(*weekly_schedule_entry_from_json(Json::parse(R"({"dayOfWeek":2,"limitMinutes":30,"enabled":false,"x":1})")),
            (WeeklyScheduleEntry{2, 30, false}));
  EXPECT_EQ(weekly_schedule_entry_from_json(Json::parse(R"({"dayOfWeek":2,"limitMinutes":30})")).error().message,
            "missing field `enabled`");
  EXPECT_EQ(weekly_schedule_entry_to_json({2, 30, false}).dump(),
            R"({"dayOfWeek":2,"limitMinutes":30,"enabled":false})");
}

}  // namespace
