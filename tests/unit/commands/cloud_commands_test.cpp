#include <gtest/gtest.h>

#include "commands/form_text.hpp"
#include "family_fixture.hpp"
#include "monitor/activity_monitor.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "support/at.hpp"
#include "util/ids.hpp"
#include "util/json.hpp"

namespace holvanta::testing {
namespace {

using namespace std::chrono_literals;

Json form(Json overrides = Json::object()) {
  Json f = {{"category", "bug"}, {"message", "It froze"}, {"email", "a@b.co"}, {"rating", 4}, {"appVersion", "1.2.0"}};
  f.update(overrides);
  return f;
}

class CloudCommands : public FamilyTest {};

TEST_F(CloudCommands, FeedbackFormIsCheckedInOrderBeforeAnythingIsSent) {
  struct Case {
    Json fields;
    const char* reply;
  };
  const std::string chars_5000(5000, 'x');
  const std::vector<Case> cases = {
      {{{"category", "Bug"}}, "invalid_category"},
      {{{"category", " bug"}}, "invalid_category"},
      {{{"category", "nope"}, {"email", "bad"}}, "invalid_category"},
      {{{"message", "   "}}, "invalid_message"},
      {{{"message", chars_5000 + "x"}}, "invalid_message"},
      {{{"email", ""}}, "invalid_email"},
      {{{"email", "ab.co"}}, "invalid_email"},
      {{{"email", "@b.co"}}, "invalid_email"},
      {{{"email", "a@b@c.co"}}, "invalid_email"},
      {{{"email", "a@bco"}}, "invalid_email"},
      {{{"email", "a@.b.co"}}, "invalid_email"},
      {{{"email", "a@b.co."}}, "invalid_email"},
      {{{"email", "a b@c.co"}}, "invalid_email"},
      {{{"email", "a@b\u00a0c.co"}}, "invalid_email"},
      {{{"rating", 0}}, "invalid_rating"},
      {{{"rating", 6}}, "invalid_rating"},
      // A valid form reaches the pairing check.
      {{{"message", "  " + chars_5000 + "\n"}}, "not_paired"},
      {{{"email", "  a@b.co\t"}, {"rating", nullptr}, {"appVersion", nullptr}}, "not_paired"},
  };
  for (const auto& c : cases) EXPECT_EQ(call("send_feedback", form(c.fields)), c.reply) << c.fields.dump();
  // Ratings that are no 16-bit integer are argument errors of the dispatcher.
  for (const Json& rating : {Json(2.5), Json(70000)})
    EXPECT_EQ(call("send_feedback", form({{"rating", rating}}))
                  .rfind("invalid args `rating` for command `send_feedback`: ", 0),
              0u)
        << rating;
  EXPECT_TRUE(backend().requests().empty());
}

TEST_F(CloudCommands, FeedbackSendsTrimmedFieldsAndMapsTheBackendsAnswer) {
  pair();
  struct Case {
    int status;
    Json body;
    const char* reply;
  };
  const std::vector<Case> cases = {
      {200, {{"success", true}}, "null"},
      {200, {{"success", false}, {"error", "rate_limited"}}, "rate_limited"},
      {200, {{"success", false}, {"error", "invalid_email: domain"}}, "invalid_email"},
      {200, {{"success", false}}, "send_failed"},
      {200, true, "send_failed"},
      {502, "bad gateway", "network"},
  };
  for (const auto& c : cases) {
    script("device_send_feedback", c.status, c.body, 1);
    LogCapture lines;
    EXPECT_EQ(call("send_feedback", form({{"email", " a@b.co "}, {"message", "\u3000hi "}})), c.reply) << c.body.dump();
    if (c.status == 502) {
      EXPECT_TRUE(lines.has("[Feedback] send failed: API error: bad gateway"));
    }
    if (std::string(c.reply) == "send_failed") {
      EXPECT_TRUE(lines.has("[Feedback] server refused: send_failed"));
    }
  }
  const auto sends = sent("device_send_feedback");
  ASSERT_FALSE(sends.empty());
  EXPECT_EQ(nlohmann::json(sends[0].json), nlohmann::json({{"p_device_token", "device-token-1"},
                                                           {"p_category", "bug"},
                                                           {"p_message", "hi"},
                                                           {"p_email", "a@b.co"},
                                                           {"p_rating", 4},
                                                           {"p_app_version", "1.2.0"}}));
}

// The parent removed another child: the one logged in here stays logged in and counted.
TEST_F(CloudCommands, PullingSettingsEndsOnlyTheLoginOfARemovedActiveProfile) {
  pair();
  log_in("p-ada", "Ada");
  ASSERT_TRUE(upsert_profile(db(), "p-bo", "Bo", std::nullopt));
  backend().add_profile("family-1", "p-ada", "Ada");
  set_monitor_profile(*t.app.monitor, std::string("p-ada"));
  EXPECT_EQ(call("pull_cloud_settings"), "true");
  auto profiles = *list_profiles(db());
  EXPECT_TRUE(std::none_of(profiles.begin(), profiles.end(), [](const LocalProfile& p) { return p.id == "p-bo"; }));
  EXPECT_EQ(t.app.state->active_profile_id->get(), "p-ada");
  EXPECT_EQ(t.app.monitor->profile_id(), "p-ada");

  backend().remove_profile("p-ada");
  EXPECT_EQ(call("pull_cloud_settings"), "true");
  EXPECT_EQ(t.app.state->active_profile_id->get(), std::nullopt);
  EXPECT_EQ(t.app.monitor->profile_id(), std::nullopt);
}

TEST_F(CloudCommands, DeviceConfigOfANeverPairedAndAPairedDevice) {
  EXPECT_EQ(value("get_device_config"), Json({{"deviceId", nullptr},
                                              {"deviceToken", nullptr},
                                              {"profileId", nullptr},
                                              {"familyId", nullptr},
                                              {"isRegistered", false},
                                              {"supabaseUrl", ""},
                                              {"supabaseAnonKey", ""},
                                              {"lastSyncAt", nullptr}}));
  EXPECT_EQ(value("is_device_registered"), false);
  const std::string id = pair();
  const Json config = value("get_device_config");
  EXPECT_EQ(config["deviceId"], id);
  EXPECT_EQ(config["isRegistered"], true);
  EXPECT_EQ(config["supabaseUrl"], backend().url());
  EXPECT_EQ(value("is_device_registered"), true);
}

TEST_F(CloudCommands, UsageEventsGoOutOnlyForKnownNamesAndReportFailures) {
  auto record = [&](const std::string& event, const std::string& key = kFakeAnonKey) {
    return call("record_app_event",
                {{"supabaseUrl", backend().url()}, {"supabaseAnonKey", key}, {"installId", "i-1"}, {"event", event}});
  };
  for (const char* ignored : {"Paired", "install", ""}) EXPECT_EQ(record(ignored), "null") << ignored;
  EXPECT_EQ(record("paired", ""), "null");
  EXPECT_TRUE(sent("record_app_event").empty());

  script("record_app_event", 204, "", 1);
  EXPECT_EQ(record("paired"), "null");
  const auto sends = sent("record_app_event");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].json["p_event_type"], "paired");
  EXPECT_EQ(sends[0].json["p_platform"], "macos");
  EXPECT_EQ(sends[0].json["p_install_id"], "i-1");
  EXPECT_FALSE(sends[0].header("x-device-token").has_value());

  // The page keeps the event and offers it again unless the backend took it.
  script("record_app_event", 500, "oops");
  LogCapture lines;
  EXPECT_EQ(record("first_open"), "API error: oops");
  EXPECT_TRUE(lines.has("[Funnel] record_app_event first_open failed: API error: oops"));
  EXPECT_NE(
      call("record_app_event",
           {{"supabaseUrl", "http://example.com"}, {"supabaseAnonKey", "k"}, {"installId", "i"}, {"event", "paired"}}),
      "null");
}

TEST_F(CloudCommands, AccountInfoNeedsARegisteredDeviceWithAToken) {
  EXPECT_EQ(call("get_account_info"), "not_registered");
  pair();
  struct Case {
    int status;
    Json body;
    std::string reply;
  };
  const Json account = {{"success", true}, {"family", {{"name", "F"}}}, {"children_count", 2}};
  const std::vector<Case> cases = {
      {200, account, account.dump()},
      {200, {{"success", false}}, "unknown"},
      {200, {{"success", false}, {"error", ""}}, ""},
      {500, "server down", "API error: server down"},
  };
  for (const auto& c : cases) {
    script("device_get_account", c.status, c.body, 1);
    EXPECT_EQ(call("get_account_info"), c.reply) << c.body.dump();
  }
}

TEST_F(CloudCommands, CloudPinPushNeedsSixAsciiDigitsAndFallsBackWithoutTheProof) {
  pair();
  for (const char* pin : {"12345", "1234567", "12a456", "\uff11\uff12\uff13\uff14\uff15\uff16"})
    EXPECT_EQ(call("push_cloud_parent_pin", {{"pin", pin}}), "invalid_pin_length") << pin;
  EXPECT_TRUE(sent("device_set_parent_pin").empty());

  script("device_set_parent_pin", 404, "no such function", 1);
  script("device_set_parent_pin", 200, {{"success", true}}, 1);
  EXPECT_EQ(call("push_cloud_parent_pin", {{"pin", "012345"}}), "true");
  const auto sends = sent("device_set_parent_pin");
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(nlohmann::json(sends[0].json),
            nlohmann::json({{"p_device_token", "device-token-1"}, {"p_pin", "012345"}, {"p_current_pin", "012345"}}));
  EXPECT_EQ(sends[1].json, Json({{"p_device_token", "device-token-1"}, {"p_pin", "012345"}}));

  script("device_set_parent_pin", 200, {{"success", false}}, 1);
  EXPECT_EQ(call("push_cloud_parent_pin", {{"pin", "012345"}}), "API error: unknown");

  ASSERT_TRUE(save_pin_hash(db(), bcrypt_hash("123456", 4).value()));
  EXPECT_EQ(call("push_cloud_parent_pin", {{"pin", "x"}}), "parent_auth_required");
}

TEST_F(CloudCommands, CloudProfileDeletionNeedsTheStoredProfile) {
  EXPECT_EQ(call("delete_cloud_profile", {{"profileId", "p-1"}}), "Device not registered");
  pair(std::nullopt);
  EXPECT_EQ(call("delete_cloud_profile", {{"profileId", "p-1"}}), "Missing device configuration");
  pair("p-ada");
  script("device_delete_profile", 200, {{"success", false}});
  EXPECT_EQ(call("delete_cloud_profile", {{"profileId", "p-1"}}), "true");
  EXPECT_EQ(at(last(sent("device_delete_profile")).json, "p_id"), "p-1");
}

TEST_F(CloudCommands, PullCloudSettingsGuardsThenPullsForTheStoredProfileWhenNoneIsActive) {
  EXPECT_EQ(call("pull_cloud_settings"), "Device not registered");
  pair(std::nullopt);
  EXPECT_EQ(call("pull_cloud_settings"), "Missing device configuration");
  pair("p-stored");
  script("device_get_config", 200, {{"success", false}});
  EXPECT_EQ(call("pull_cloud_settings"), "false");
  const auto pulls = sent("device_get_config");
  ASSERT_EQ(pulls.size(), 2u);  // the settings pull, then the weekly schedule's own fetch
  EXPECT_EQ(pulls[0].json["p_active_child_id"], "p-stored");
}

TEST(FormText, TrimsUnicodeSpaceAndCountsCharacters) {
  EXPECT_EQ(trim_unicode_space("\u2028 a b \u3000"), "a b");
  EXPECT_EQ(trim_unicode_space("\u00a0"), "");
  EXPECT_EQ(char_count("şğü"), 3u);
  EXPECT_EQ(char_count("\xff\xfe"), 2u);
}

}  // namespace
}  // namespace holvanta::testing
