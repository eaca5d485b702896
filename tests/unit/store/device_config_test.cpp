#include "store/device_config.hpp"

#include <gtest/gtest.h>

#include "store/screen_lock.hpp"
#include "store/settings.hpp"
#include "store_fixture.hpp"
#include "util/json.hpp"

using namespace holvanta;

namespace {

class DeviceConfigTest : public holvanta::testing::StoreTest {};

TEST_F(DeviceConfigTest, FreshStoreIsUnregisteredWithEmptyCredentials) {
  auto c = load_device_config(db());
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(*c, DeviceConfig{});
  EXPECT_FALSE(c->paired());
  EXPECT_EQ(device_config_to_json(*c).dump(),
            R"({"deviceId":null,"deviceToken":null,"profileId":null,"familyId":null,"isRegistered":false,)"
            R"("supabaseUrl":"","supabaseAnonKey":"","lastSyncAt":null})");
}

TEST_F(DeviceConfigTest, PairingSyncAndUnpairing) {
  ASSERT_TRUE(save_supabase_credentials(db(), clock_, "https://b.example", "anon"));
  ASSERT_TRUE(save_device_registration(db(), clock_, "dev", "tok", std::string("p1"), "fam"));
  clock_.advance(std::chrono::seconds(90));
  ASSERT_TRUE(set_last_sync_at(db(), clock_));
  EXPECT_EQ(text("SELECT last_sync_at FROM device_config"), "2025-03-10T12:01:30+03:00");
  EXPECT_EQ(text("SELECT updated_at FROM device_config"), "2025-03-10T12:01:30+03:00");

  auto c = load_device_config(db());
  EXPECT_EQ(*c,
            (DeviceConfig{"dev", "tok", "p1", "fam", true, "https://b.example", "anon", "2025-03-10T12:01:30+03:00"}));
  EXPECT_TRUE(c->paired());
  EXPECT_EQ(device_config_to_json(*c).dump(),
            R"({"deviceId":"dev","deviceToken":"tok","profileId":"p1","familyId":"fam","isRegistered":true,)"
            R"("supabaseUrl":"https://b.example","supabaseAnonKey":"anon","lastSyncAt":"2025-03-10T12:01:30+03:00"})");

  auto s = *load_settings(db());
  s.last_active_profile_id = "p1";
  s.auto_login_profile_id = "p1";
  s.device_name = "Desk";
  ASSERT_TRUE(save_settings(db(), s));

  ASSERT_TRUE(clear_device_registration(db(), clock_));
  EXPECT_EQ(*load_device_config(db()), (DeviceConfig{std::nullopt, std::nullopt, std::nullopt, std::nullopt, false,
                                                     "https://b.example", "anon", std::nullopt}));
  s = *load_settings(db());
  EXPECT_FALSE(s.last_active_profile_id || s.auto_login_profile_id);
  EXPECT_EQ(s.device_name, "Desk");
}

TEST_F(DeviceConfigTest, OddStoredValues) {
  exec("UPDATE device_config SET is_registered = 2, device_id = 'd', device_token = 't'");
  EXPECT_FALSE(load_device_config(db())->is_registered);
  exec("UPDATE device_config SET is_registered = NULL");
  EXPECT_EQ(load_device_config(db()).error().kind, ErrorKind::InvalidType);
  exec("DELETE FROM device_config");
  EXPECT_EQ(load_device_config(db()).error().message, kNoRowsText);
  ASSERT_TRUE(save_supabase_credentials(db(), clock_, "", ""));  // no row: changes nothing, no error
}

TEST_F(DeviceConfigTest, ClearingIsAllOrNothing) {
  ASSERT_TRUE(save_device_registration(db(), clock_, "dev", "tok", std::nullopt, "fam"));
  exec("CREATE TRIGGER refuse BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_FALSE(clear_device_registration(db(), clock_));
  EXPECT_TRUE(load_device_config(db())->is_registered);
}

class ScreenLockTest : public holvanta::testing::StoreTest {};

TEST_F(ScreenLockTest, NoRowReadsUnlockedAndAnyNonZeroIsLocked) {
  EXPECT_EQ(*load_screen_lock(db(), child_), ScreenLock{});
  exec("INSERT INTO profile_screen_lock (profile_id, locked) VALUES (?1, 2)", child_);
  EXPECT_TRUE(load_screen_lock(db(), child_)->locked);
}

TEST_F(ScreenLockTest, ADeviceUnlockWinsOverAnOlderLockFromTheBackend) {
  struct Case {
    const char* cleared_at;  // stored, from an earlier unlock on the device
    bool incoming_locked;
    std::optional<std::string> locked_at;
    bool want_locked;
    bool want_result;
    std::optional<std::string> want_cleared;
  } cases[] = {
      {"2025-03-10T10:05:00+00:00", true, "2025-03-10T10:00:00Z", false, true, "2025-03-10T10:05:00+00:00"},
      {"2025-03-10T10:05:00+00:00", true, "2025-03-10T10:10:00Z", true, false, "2025-03-10T10:05:00+00:00"},
      {"2025-03-10T10:05:00+00:00", true, "2025-03-10T12:05:00+02:00", false, true, "2025-03-10T10:05:00+00:00"},
      {"2025-03-10T10:05:00+00:00", true, std::nullopt, false, true, "2025-03-10T10:05:00+00:00"},
      {"2025-03-10T10:05:00+00:00", true, "garbage", false, true, "2025-03-10T10:05:00+00:00"},
      {"yesterday", true, "2025-03-10T10:00:00Z", true, false, "yesterday"},
      {"2025-03-10T10:05:00+00:00", false, "2025-03-10T10:00:00Z", false, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cleared_at) + " / " + c.locked_at.value_or("none"));
    exec("DELETE FROM profile_screen_lock");
    ASSERT_TRUE(mark_screen_unlocked(db(), child_, c.cleared_at));
    auto refused = save_screen_lock(db(), child_, c.incoming_locked, std::string("Homework"), c.locked_at);
    ASSERT_TRUE(refused) << refused.error().message;
    EXPECT_EQ(*refused, c.want_result);
    EXPECT_EQ(*load_screen_lock(db(), child_), (ScreenLock{c.want_locked, "Homework", c.locked_at, c.want_cleared}));
  }
}

TEST_F(ScreenLockTest, MarkUnlockedKeepsTheMessageAndLockTime) {
  ASSERT_TRUE(save_screen_lock(db(), child_, true, std::string("Dinner"), std::string("2025-03-10T10:00:00Z")));
  EXPECT_TRUE(load_screen_lock(db(), child_)->locked);
  ASSERT_TRUE(mark_screen_unlocked(db(), child_, "2025-03-10T13:00:00+03:00"));
  EXPECT_EQ(*load_screen_lock(db(), child_),
            (ScreenLock{false, "Dinner", "2025-03-10T10:00:00Z", "2025-03-10T13:00:00+03:00"}));

  exec("UPDATE profile_screen_lock SET message = x'00'");
  EXPECT_EQ(load_screen_lock(db(), child_).error().kind, ErrorKind::InvalidType);
  EXPECT_FALSE(save_screen_lock(db(), child_, false, std::nullopt, std::nullopt));  // unreadable: nothing written
  EXPECT_EQ(count("SELECT locked FROM profile_screen_lock"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_screen_lock WHERE cleared_at IS NOT NULL"), 1);
}

}  // namespace
