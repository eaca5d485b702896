#include "store/settings.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "store/app_state.hpp"
#include "store_fixture.hpp"

using namespace holvanta;

namespace {

class SettingsTest : public holvanta::testing::StoreTest {};

// The value a read answered; a read that answered an error fails the test (a default stands in).
template <typename T>
T held(const Result<T>& r) {
  if (!r) {
    ADD_FAILURE() << "the read failed: " << r.error().message;
    return T{};
  }
  return *r;
}

TEST_F(SettingsTest, NewStoreReadsTheDefaults) {
  auto s = load_settings(db());
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(*s, SettingsRow{});  // the record's defaults are the column defaults
  EXPECT_EQ(s->language, "tr");
  EXPECT_TRUE(s->uninstall_protection_enabled);
  EXPECT_FALSE(held(has_pin_hash(db())));
}

TEST_F(SettingsTest, StoredValuesAreReadAsSpecifiedIncludingNullsAndOddFlags) {
  // Each case reads a row (`row` checks it) or an error (`error` checks it), and says which.
  struct Case {
    const char* update;
    std::function<void(const SettingsRow&)> row;
    std::function<void(const Error&)> error;
  } cases[] = {
      {"UPDATE settings SET auto_update = NULL", [](auto& s) { EXPECT_FALSE(s.auto_update); }, {}},
      {"UPDATE settings SET uninstall_protection_enabled = NULL",
       [](auto& s) { EXPECT_TRUE(s.uninstall_protection_enabled); },
       {}},
      {"UPDATE settings SET auto_login_mode = NULL", [](auto& s) { EXPECT_EQ(s.auto_login_mode, "last_active"); }, {}},
      {"UPDATE settings SET pause_requires_pin = NULL, auto_start_timer = NULL",
       [](auto& s) { EXPECT_FALSE(s.pause_requires_pin || s.auto_start_timer); },
       {}},
      {"UPDATE settings SET hidden_mode = 2, auto_start = -1, onboarding_completed = 1",
       [](auto& s) {
         EXPECT_FALSE(s.hidden_mode);
         EXPECT_FALSE(s.auto_start);
         EXPECT_TRUE(s.onboarding_completed);
       },
       {}},
      {"UPDATE settings SET language = NULL",
       {},
       [](auto& e) { EXPECT_EQ(e.message, "Invalid column type Null at index: 4, name: language"); }},
      {"UPDATE settings SET hidden_mode = NULL", {}, [](auto& e) { EXPECT_EQ(e.kind, ErrorKind::InvalidType); }},
      {"DELETE FROM settings", {}, [](auto& e) { EXPECT_EQ(e.message, kNoRowsText); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update);
    exec("DELETE FROM settings");
    exec("INSERT INTO settings (id) VALUES (1)");
    exec(c.update);
    auto read = load_settings(db());
    if (c.row) {
      ASSERT_TRUE(read) << read.error().message;
      c.row(*read);
    } else {
      ASSERT_FALSE(read) << "read a row where an error was due";
      c.error(read.error());
    }
  }
}

TEST_F(SettingsTest, SaveWritesTheDeviceSettingsButNeverThePinOrSecret) {
  ASSERT_TRUE(save_pin_and_secret(db(), "hash", "Pet?", "answerhash"));
  SettingsRow row;
  row.pin_hash = "other";
  row.secret_question = std::nullopt;
  row.hidden_mode = true;
  row.language = "en";
  row.onboarding_completed = true;
  row.auto_start = true;
  row.pause_requires_pin = true;
  row.auto_start_timer = true;
  row.device_name = "Desk";
  row.last_active_profile_id = "p1";
  row.auto_login_mode = "fixed";
  row.auto_login_profile_id = "p2";
  row.auto_update = true;
  row.uninstall_protection_enabled = false;
  ASSERT_TRUE(save_settings(db(), row));

  auto back = load_settings(db());
  ASSERT_TRUE(back);
  SettingsRow want = row;
  want.pin_hash = "hash";
  want.secret_question = "Pet?";
  want.secret_answer_hash = "answerhash";
  EXPECT_EQ(*back, want);

  row.device_name.reset();
  ASSERT_TRUE(save_settings(db(), row));
  EXPECT_FALSE(held(load_settings(db())).device_name);
  EXPECT_FALSE(text("SELECT device_name FROM settings"));
}

TEST_F(SettingsTest, PinAndSecretWrites) {
  ASSERT_TRUE(save_pin_hash(db(), ""));
  EXPECT_TRUE(held(has_pin_hash(db())));  // an empty text counts as set
  ASSERT_TRUE(save_pin_hash(db(), "h1"));
  EXPECT_EQ(held(load_pin_hash(db())), "h1");
  ASSERT_TRUE(save_secret_question(db(), "Q", "A"));
  EXPECT_EQ(held(load_secret_question(db())), "Q");
  EXPECT_EQ(held(load_secret_answer_hash(db())), "A");
  EXPECT_EQ(held(load_pin_hash(db())), "h1");
  exec("UPDATE settings SET pin_hash = NULL");
  EXPECT_FALSE(held(has_pin_hash(db())));
  exec("DELETE FROM settings");
  auto gone = has_pin_hash(db());
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().message, kNoRowsText);
}

TEST_F(SettingsTest, HousekeepingValuesRoundTrip) {
  ASSERT_TRUE(set_clean_exit(db(), 0));
  EXPECT_EQ(count("SELECT clean_exit FROM settings"), 0);
  ASSERT_TRUE(update_heartbeat(db(), "2025-03-10T12:00:00+03:00"));
  EXPECT_EQ(text("SELECT app_heartbeat_at FROM settings"), "2025-03-10T12:00:00+03:00");

  EXPECT_FALSE(held(load_last_installed_apps_push_at(db())));
  ASSERT_TRUE(save_last_installed_apps_push_at(db(), "2025-03-10T09:00:00Z"));
  EXPECT_EQ(held(load_last_installed_apps_push_at(db())), "2025-03-10T09:00:00Z");
  EXPECT_FALSE(held(load_last_time_requests_cleanup_date(db())));
  ASSERT_TRUE(save_last_time_requests_cleanup_date(db(), "2025-03-10"));
  EXPECT_EQ(held(load_last_time_requests_cleanup_date(db())), "2025-03-10");
}

TEST(AppState, StartsEmptyAndCopiesShareEveryValue) {
  AppState state(nullptr);
  EXPECT_EQ(require_active_profile(state).error().message, "No active profile");
  EXPECT_FALSE(state.quit_allowed->get());
  EXPECT_FALSE(state.overlay_mode->get());
  EXPECT_FALSE(state.frontend_is_ready->get());
  EXPECT_FALSE(state.sync_in_progress->load());
  auto auth = state.parent_auth->get();
  EXPECT_FALSE(auth.session_until || auth.locked_until || auth.recovery_answer);
  EXPECT_EQ(auth.failed_attempts, 0u);

  AppState copy = state;
  copy.active_profile_id->set("p1");
  copy.quit_allowed->set(true);
  bool expected = false;
  EXPECT_TRUE(copy.sync_in_progress->compare_exchange_strong(expected, true));
  EXPECT_EQ(held(require_active_profile(state)), "p1");
  EXPECT_TRUE(state.quit_allowed->get());
  expected = false;
  EXPECT_FALSE(state.sync_in_progress->compare_exchange_strong(expected, true));  // already taken
}

}  // namespace
