// The bodies of this area as the web interface reaches them: through the dispatcher's table.
#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "commands_fixture.hpp"

namespace holvanta::testing {
namespace {

class DispatchTest : public CommandsTest {
 public:
  void SetUp() override {
    CommandsTest::SetUp();
    handle_ = std::make_shared<AppHandle>(app_);
    shell_->set_invoke_handler(make_invoke_handler(handle_));
  }
  void TearDown() override {
    shell_->set_invoke_handler(nullptr);  // the handler holds the handle, which holds the shell
    CommandsTest::TearDown();
  }
  std::string call(const std::string& command, json args) {
    auto out = shell_->invoke(command, std::move(args));
    EXPECT_EQ(out->replies, 1) << command;
    return out->ok ? out->ok->dump() : out->err.value_or("<no reply>");
  }
  std::shared_ptr<AppHandle> handle_;
};

TEST_F(DispatchTest, RecordArgumentsAreCheckedBeforeTheBodyRuns) {
  json settings = json(profile_settings_to_json(load_profile_settings(db(), child_).value()));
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
  EXPECT_EQ(call("start_timer", json::object()), "null");
  EXPECT_EQ(call("update_remaining_time", {{"remainingMinutes", 12}, {"usedMinutes", 1}}), "true");
  store_pin("123456");
  EXPECT_EQ(call("add_time", {{"minutes", 5}}), "parent_auth_required");
  EXPECT_EQ(call("verify_pin_cmd", {{"pin", "123456"}}), "true");
  EXPECT_EQ(call("add_time", {{"minutes", 5}}), "null");
  EXPECT_EQ(call("is_session_locked", json::object()), "false");
}

}  // namespace
}  // namespace holvanta::testing
