#include <gtest/gtest.h>

#include "fake_backend/backend_fixture.hpp"
#include "family/pairing.hpp"
#include "store/device_config.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "support/test_app.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using testing::BackendFixture;
using testing::PairingGrant;
using testing::RouteScript;
using testing::TestApp;

const char* kRegister = "/rest/v1/rpc/register_device_with_code";

PairingRequest request_for(const testing::FakeBackend& b, const std::string& code = "ABC123") {
  return PairingRequest{code, b.url(), b.anon_key()};
}

TEST(Pairing, ASuccessfulCodeStoresTheRegistrationAndTheChild) {
  BackendFixture env;
  TestApp t;
  env.attach(t.app);
  ASSERT_TRUE(upsert_profile(t.db(), "local-b", "Bea", std::nullopt));
  ASSERT_TRUE(upsert_profile(t.db(), "local-a", "Ada", std::nullopt));
  env.backend.add_pairing_code("ABC123", PairingGrant{"family-9", "child-9", "Cem"});

  auto r = pair_with_family(*t.app.state, *t.app.clock, env.transport(), request_for(env.backend));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(pairing_result_to_json(*r).dump(),
            R"({"success":true,"deviceId":")" + *r->device_id +
                R"(","profileId":"child-9","familyId":"family-9","childName":"Cem","error":null})");

  auto sent = env.backend.requests_to(kRegister).at(0);
  EXPECT_FALSE(sent.header("x-device-token").has_value());
  EXPECT_EQ(sent.json["pairing_code"], "ABC123");
  EXPECT_EQ(sent.json["p_os_type"], "macos");
  EXPECT_EQ(sent.json["p_local_child_name"], "Ada");  // the first profile by name
  EXPECT_EQ(sent.json["p_device_name"], device_host_name());

  auto config = load_device_config(t.db());
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->is_registered);
  EXPECT_EQ(config->supabase_url, env.backend.url());
  EXPECT_EQ(config->family_id, "family-9");
  EXPECT_EQ(config->profile_id, "child-9");
  EXPECT_EQ(config->device_token, sent.json["p_device_token"].get<std::string>());
  auto settings = load_settings(t.db());
  EXPECT_EQ(settings->device_name, "Cem");
  EXPECT_TRUE(settings->onboarding_completed);
  auto profiles = list_profiles(t.db());
  ASSERT_TRUE(profiles);
  EXPECT_TRUE(std::any_of(profiles->begin(), profiles->end(),
                          [](const LocalProfile& p) { return p.id == "child-9" && p.name == "Cem"; }));
}

TEST(Pairing, EveryFailureLeavesAPairedDeviceAsItWas) {
  const std::string refused = R"({"code":"P0001","message":"Invalid or expired pairing code"})";
  struct Case {
    const char* name;
    RouteScript reply;
    std::string error;
  };
  const Case cases[] = {
      {"an invalid code", {400, refused}, "Invalid pairing code"},
      {"a refusal with its text",
       {200, R"({"success":false,"error":"Code already used"})"},
       "Registration failed: Code already used"},
      {"an empty array", {200, "[]"}, "Registration failed: Unknown error"},
      {"success as a string",
       {200, R"({"success":"true","device_id":"d","family_id":"f"})"},
       "Registration failed: Unknown error"},
      {"a server error", {500, "oops"}, "Registration failed: API error: oops"},
      {"a reply that is not JSON",
       {200, "<html>"},
       "Registration failed: HTTP request failed: error decoding response body"},
      {"no family id", {200, R"({"success":true,"device_id":"d"})"}, "Registration failed: incomplete reply"},
  };
  for (const auto& c : cases) {
    BackendFixture env;
    testing::FakeBackend other;
    TestApp t;
    env.attach(t.app);
    t.pair_with(other, "old-token", "old-child");
    auto before = load_device_config(t.db());
    env.backend.script(kRegister, c.reply);

    auto r = pair_with_family(*t.app.state, *t.app.clock, env.transport(), request_for(env.backend));
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(pairing_result_to_json(*r).dump(),
              R"({"success":false,"deviceId":null,"profileId":null,"familyId":null,"childName":null,"error":")" +
                  c.error + "\"}")
        << c.name;
    EXPECT_EQ(load_device_config(t.db()), before) << c.name;
  }
}

TEST(Pairing, AReplyWithoutChildNameOrProfileTouchesNeither) {
  BackendFixture env;
  TestApp t;
  env.attach(t.app);
  env.backend.add_pairing_code("ABC123", PairingGrant{"family-1", std::nullopt, std::nullopt});
  {
    // A fresh store has one profile; this case needs none.
    auto hold = t.db().lock();
    ASSERT_TRUE(hold->execute("DELETE FROM profile_settings"));
    ASSERT_TRUE(hold->execute("DELETE FROM profiles"));
  }
  auto settings_before = load_settings(t.db());
  auto r = pair_with_family(*t.app.state, *t.app.clock, env.transport(), request_for(env.backend));
  ASSERT_TRUE(r && r->success);
  EXPECT_TRUE(env.backend.requests_to(kRegister).at(0).json["p_local_child_name"].is_null());
  EXPECT_EQ(load_settings(t.db()), settings_before);
  EXPECT_TRUE(list_profiles(t.db())->empty());
  EXPECT_FALSE(load_device_config(t.db())->profile_id);

  // A profile id without a name makes a profile named "Child"; every attempt has its own token.
  env.backend.add_pairing_code("XYZ789", PairingGrant{"family-1", "child-2", std::nullopt});
  ASSERT_TRUE(pair_with_family(*t.app.state, *t.app.clock, env.transport(), request_for(env.backend, "XYZ789")));
  EXPECT_EQ(list_profiles(t.db())->at(0).name, "Child");
  auto sent = env.backend.requests_to(kRegister);
  EXPECT_NE(sent[0].json["p_device_token"], sent[1].json["p_device_token"]);
}

TEST(Pairing, RequestArgumentAcceptsAnObjectOrAnArray) {
  EXPECT_TRUE(pairing_request_from_json(Json::parse(R"({"code":"A","supabaseUrl":"u","supabaseAnonKey":"k"})")));
  auto arr = pairing_request_from_json(Json::parse(R"(["A","u","k"])"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->supabase_anon_key, "k");
  EXPECT_EQ(pairing_request_from_json(Json::parse(R"({"code":"A","supabaseUrl":"u"})")).error().message,
            "missing field `supabaseAnonKey`");
  EXPECT_FALSE(pairing_request_from_json(Json::parse(R"({"code":1,"supabaseUrl":"u","supabaseAnonKey":"k"})")));
}

TEST(Unpairing, TellsTheBackendThenClearsTheRegistrationKeepingTheCredentials) {
  BackendFixture env;
  TestApp t;
  env.attach(t.app);
  t.pair_with(env.backend, "tok", "child-1");
  t.app.state->active_profile_id->set("child-1");
  set_monitor_profile(*t.app.monitor, "child-1");
  ASSERT_TRUE(unpair_from_family(*t.app.state, *t.app.monitor, *t.app.clock, env.transport()));
  EXPECT_EQ(env.backend.requests_to("/rest/v1/rpc/device_unregister").size(), 1u);
  EXPECT_FALSE(env.backend.device_by_token("tok"));
  auto config = load_device_config(t.db());
  EXPECT_FALSE(config->is_registered);
  EXPECT_FALSE(config->device_token);
  EXPECT_EQ(config->supabase_url, env.backend.url());
  EXPECT_FALSE(t.app.state->active_profile_id->get());
  EXPECT_FALSE(t.app.monitor->profile_id());

  // Not registered: no backend call at all.
  env.backend.clear_requests();
  ASSERT_TRUE(unpair_from_family(*t.app.state, *t.app.monitor, *t.app.clock, env.transport()));
  EXPECT_TRUE(env.backend.requests().empty());
}

TEST(Unpairing, AnUnreachableBackendStillUnpairsLocally) {
  BackendFixture env;
  TestApp t;
  env.attach(t.app);
  t.pair_with(env.backend, "tok");
  env.backend.script("/rest/v1/rpc/device_unregister", {.drop = true});
  ASSERT_TRUE(unpair_from_family(*t.app.state, *t.app.monitor, *t.app.clock, env.transport()));
  EXPECT_FALSE(load_device_config(t.db())->is_registered);
}

}  // namespace
}  // namespace holvanta
