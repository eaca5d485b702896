#include <gtest/gtest.h>

#include "commands/lock.hpp"
#include "commands/parent_auth.hpp"
#include "commands_fixture.hpp"
#include "support/log_capture.hpp"

namespace holvanta::testing {
namespace {

class LockTest : public CommandsTest {
 public:
  void SetUp() override {
    CommandsTest::SetUp();
    store_pin("123456");
    ASSERT_TRUE(save_screen_lock(db(), child_, true, "Homework first", "2025-03-10T06:00:00Z").has_value());
    app_.process->sync_signal.take();
  }
  ScreenLock lock_row() { return load_screen_lock(db(), child_).value(); }
};

TEST_F(LockTest, ScreenLockOfTheActiveProfileAsStored) {
  EXPECT_EQ(get_screen_lock(*state_).value(), (Json{{"locked", false}, {"message", nullptr}, {"lockedAt", nullptr}}));
  login(child_);
  EXPECT_EQ(get_screen_lock(*state_).value(),
            (Json{{"locked", true}, {"message", "Homework first"}, {"lockedAt", "2025-03-10T06:00:00Z"}}));
  app_.process->session_flags.os_session_locked.store(true);
  EXPECT_EQ(is_session_locked(app_).value(), true);
}

TEST_F(LockTest, RightPinUnlocksLocallyWithoutASession) {
  login(child_);
  auto r = unlock_screen_with_pin(app_, *state_, "123456");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(*r, true);
  const ScreenLock row = lock_row();
  EXPECT_FALSE(row.locked);
  EXPECT_EQ(row.cleared_at, "2025-03-10T07:00:00+00:00");
  EXPECT_EQ(row.message, "Homework first");
  EXPECT_TRUE(transport_->sent().empty());  // unpaired: nothing sent
  EXPECT_EQ(app_.process->sync_signal.take() & JOB_NUDGE, JOB_NUDGE);
  EXPECT_EQ(require_parent_auth(*state_, *clock_).error().message, "parent_auth_required");
}

TEST_F(LockTest, UnreachableBackendIsLoggedAndTheUnlockStands) {
  login(child_);
  pair();
  transport_->reply("device_clear_screen_lock", std::nullopt);
  LogCapture logs;
  EXPECT_EQ(unlock_screen_with_pin(app_, *state_, "123456").value(), true);
  const auto warnings = logs.messages(log::Level::Warn);
  EXPECT_FALSE(lock_row().locked);
  ASSERT_EQ(transport_->sent("device_clear_screen_lock").size(), 1u);
  EXPECT_EQ(transport_->sent("device_clear_screen_lock")[0].body["p_child_id"], child_);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with("[Lock] Cloud unlock deferred to next sync: HTTP request failed:"))
      << warnings[0];
  // The next pull that still reports the old lock keeps the profile unlocked.
  EXPECT_EQ(save_screen_lock(db(), child_, true, "Homework first", "2025-03-10T06:00:00Z").value(), true);
  EXPECT_FALSE(lock_row().locked);
}

TEST_F(LockTest, WrongPinCountsAndALockoutChangesNothing) {
  login(child_);
  EXPECT_EQ(unlock_screen_with_pin(app_, *state_, "000000").value(), false);
  EXPECT_EQ(state_->parent_auth->get().failed_attempts, 1u);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(unlock_screen_with_pin(app_, *state_, "000000").has_value());
  auto locked = unlock_screen_with_pin(app_, *state_, "123456");
  ASSERT_FALSE(locked.has_value());
  EXPECT_EQ(locked.error().message, "pin_locked:30");
  EXPECT_TRUE(lock_row().locked);
  EXPECT_EQ(app_.process->sync_signal.take(), 0u);
}

TEST_F(LockTest, RightPinWithoutAProfileIsAnError) {
  auto r = unlock_screen_with_pin(app_, *state_, "123456");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "No active profile");
}

}  // namespace
}  // namespace holvanta::testing
