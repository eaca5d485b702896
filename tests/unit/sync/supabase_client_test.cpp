#include <gtest/gtest.h>

#include "fake_backend/backend_fixture.hpp"
#include "fake_backend/test_certs.hpp"
#include "sync/supabase_client.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using testing::BackendFixture;
using testing::RouteScript;

std::string shown(const SbResult<Json>& r) { return r ? r->dump() : r.error().display(); }

TEST(ReadingRules, EachRuleReadsRepliesAsSpecified) {
  struct Case {
    long status;
    std::string body;
    ReadRule rule;
    std::string expected;
  };
  const Case cases[] = {
      {200, R"({"a":1})", ReadRule::Plain, R"({"a":1})"},
      {200, "not json", ReadRule::Plain, "HTTP request failed: error decoding response body"},
      {500, "boom", ReadRule::Plain, "API error: boom"},
      {200, R"({"success":true,"x":2})", ReadRule::Success, R"({"success":true,"x":2})"},
      {200, R"({"success":false})", ReadRule::Success, "API error: Unknown error"},
      {200, R"({"success":false,"error":"Device not found"})", ReadRule::Success, "API error: Device not found"},
      {200, R"({"success":"true"})", ReadRule::Success, "API error: Unknown error"},
      {200, "[]", ReadRule::Success, "API error: Unknown error"},
      {200, "{}", ReadRule::Success, "API error: Unknown error"},
      {200, "not json", ReadRule::Success, "HTTP request failed: error decoding response body"},
      {200, R"([{"id":1},{"id":2}])", ReadRule::SingleRow, R"({"id":1})"},
      {201, "[]", ReadRule::SingleRow, "API error: No data returned"},
      {204, "", ReadRule::StatusOnly, "null"},
      {401, "", ReadRule::StatusOnly, "API error: "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(read_reply(HttpResponse{c.status, c.body, {}}, c.rule)), c.expected) << c.body;
  }
}

// An error text keeps the head of a reply: whole characters only, and no line breaks of its own.
TEST(ErrorTexts, AReplyExcerptIsCutOnACharacterAndKeepsToOneLine) {
  const std::string a299(299, 'a');
  struct Case {
    std::string reply;
    std::string excerpt;
  };
  const Case cases[] = {
      {R"({"message":"JWT expired"})", R"({"message":"JWT expired"})"},
      {std::string(300, 'x'), std::string(300, 'x')},
      {std::string(400, 'x'), std::string(300, 'x') + "... (100 more bytes)"},
      {a299 + "\xc3\xa9", a299 + "... (2 more bytes)"},  // "é" would end past the cut
      {a299 + "\xe2\x82\xac!", a299 + "... (4 more bytes)"},
      {"line\n[Sync] forged\r\x1b[0m", "line [Sync] forged  [0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(reply_excerpt(c.reply), c.excerpt) << c.reply.substr(0, 40);
  EXPECT_EQ(SupabaseError::api(std::string(1u << 20, 'y')).display().size(), 11u + 300u + 24u);
}

TEST(ErrorTexts, SyncErrorsNestTheClientText) {
  EXPECT_EQ(SyncError::from(SupabaseError::not_registered()).display(), "Supabase error: Not registered");
  EXPECT_EQ(SyncError::from(SupabaseError::api("x")).display(), "Supabase error: API error: x");
  EXPECT_EQ(SyncError::db("disk I/O error").display(), "Database error: disk I/O error");
  EXPECT_EQ(SyncError{SyncError::Kind::NetworkUnavailable}.display(), "Network unavailable");
}

TEST(BackendClient, SendsTheHeadersInOrderAndTheTokenOnlyWhenItHasOne) {
  BackendFixture env;
  auto client = new_supabase_client(env.backend.url(), env.backend.anon_key(), env.transport());
  (void)client.rpc("record_app_event", Json{{"p_install_id", "i"}}, ReadRule::StatusOnly);
  auto tokened = with_device_token(client, "tok-1");
  (void)tokened.device_rpc("device_heartbeat", Json::object(), ReadRule::Plain);

  auto reqs = env.backend.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_FALSE(reqs[0].header("x-device-token").has_value());
  EXPECT_EQ(reqs[0].target, "/rest/v1/rpc/record_app_event");
  EXPECT_EQ(*reqs[1].header("apikey"), env.backend.anon_key());
  EXPECT_EQ(*reqs[1].header("Authorization"), "Bearer " + env.backend.anon_key());
  EXPECT_EQ(*reqs[1].header("Content-Type"), "application/json");
  EXPECT_EQ(*reqs[1].header("x-device-token"), "tok-1");
  EXPECT_EQ(reqs[1].body, R"({"p_device_token":"tok-1"})");
  std::vector<std::string> names;
  for (const auto& [k, v] : reqs[1].headers) names.push_back(k);
  auto pos = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(pos("apikey"), pos("Authorization"));
  EXPECT_LT(pos("Authorization"), pos("Content-Type"));
  EXPECT_LT(pos("Content-Type"), pos("x-device-token"));
}

TEST(BackendClient, InvalidUtf8IsSentReplacedInsteadOfFailingTheCall) {
  BackendFixture env;
  auto client = new_supabase_client(env.backend.url(), env.backend.anon_key(), env.transport());
  const Json body = {{"p_name", "Caf\xE9 \xFF"}};
  SbResult<Json> r = std::unexpected(SupabaseError::request("not sent"));
  ASSERT_NO_THROW(r = client.rpc("record_app_event", body, ReadRule::StatusOnly));
  EXPECT_TRUE(r) << r.error().display();
  ASSERT_NO_THROW((void)client.rest("POST", "apps", "", &body, ReadRule::StatusOnly));
  auto reqs = env.backend.requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& req : reqs) EXPECT_EQ(req.body, "{\"p_name\":\"Caf\xEF\xBF\xBD \xEF\xBF\xBD\"}");
}

TEST(BackendClient, RefusesTokenCallsWithoutATokenBeforeSending) {
  BackendFixture env;
  auto client = new_supabase_client(env.backend.url(), env.backend.anon_key(), env.transport());
  auto r = client.device_rpc("device_heartbeat", Json::object(), ReadRule::Plain);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "Not registered");
  auto c = call_rpc_with_child_id(client, "device_get_messages", Json::object(), "child");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().kind, SupabaseError::Kind::NotRegistered);
  EXPECT_TRUE(env.backend.requests().empty());
}

TEST(BackendClient, HeaderValuesWithControlCharactersFailWithoutSending) {
  BackendFixture env;
  auto client = with_device_token(new_supabase_client(env.backend.url(), "key\r\nX-Evil: 1", env.transport()), "tok");
  auto r = client.device_rpc("device_heartbeat", Json::object(), ReadRule::Plain);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, SupabaseError::Kind::RequestError);
  EXPECT_TRUE(env.backend.requests().empty());
}

TEST(BackendClient, ChildIdFallbackResendsOnceWithoutTheChildId) {
  const std::string path = "/rest/v1/rpc/device_get_messages";
  const std::string pgrst = R"({"code":"PGRST202","message":"Could not find the function"})";
  struct Case {
    const char* name;
    std::optional<std::string> child;
    std::vector<RouteScript> replies;
    size_t expected_requests;
    std::string expected;
  };
  const Case cases[] = {
      {"PGRST202 with a child id resends",
       "c1",
       {{404, pgrst, {}, {}, false, false, 1}, {200, R"({"ok":1})"}},
       2,
       R"({"ok":1})"},
      {"PGRST202 without a child id fails at once", std::nullopt, {{404, pgrst}}, 1, "API error: " + pgrst},
      {"a 500 naming p_child_id resends",
       "c1",
       {{500, "unknown p_child_id", {}, {}, false, false, 1}, {200, "[]"}},
       2,
       "[]"},
      {"a second failure is final",
       "c1",
       {{404, pgrst, {}, {}, false, false, 1}, {400, "second"}},
       2,
       "API error: second"},
      {"a 401 naming neither is final", "c1", {{401, "denied"}}, 1, "API error: denied"},
      {"a 2xx is read by the plain rule",
       "c1",
       {{200, "nope"}},
       1,
       "HTTP request failed: error decoding response body"},
  };
  for (const auto& c : cases) {
    BackendFixture env;
    for (const auto& s : c.replies) env.backend.script(path, s);
    auto client =
        with_device_token(new_supabase_client(env.backend.url(), env.backend.anon_key(), env.transport()), "tok");
    auto r = call_rpc_with_child_id(client, "device_get_messages", Json{{"p_limit", 200}}, c.child);
    EXPECT_EQ(shown(r), c.expected) << c.name;
    auto reqs = env.backend.requests_to(path);
    ASSERT_EQ(reqs.size(), c.expected_requests) << c.name;
    EXPECT_EQ(reqs[0].json.contains("p_child_id"), c.child.has_value()) << c.name;
    if (reqs.size() == 2) {
      EXPECT_FALSE(reqs[1].json.contains("p_child_id")) << c.name;
      EXPECT_EQ(reqs[1].json["p_limit"], 200) << c.name;
    }
  }
}

TEST(BackendClient, RestInsertsAskForTheRowBackAndAnEmptyReplyIsNoData) {
  BackendFixture env;
  env.backend.script("/rest/v1/time_requests", {201, "[]"});
  auto client =
      with_device_token(new_supabase_client(env.backend.url(), env.backend.anon_key(), env.transport()), "tok");
  Json row = {{"status", "pending"}};
  auto r = client.rest("POST", "time_requests", "", &row, ReadRule::SingleRow);
  EXPECT_EQ(shown(r), "API error: No data returned");
  auto get = client.rest("GET", "time_requests", "id=in.(a,b)", nullptr, ReadRule::Plain);
  auto reqs = env.backend.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(*reqs[0].header("Prefer"), "return=representation");
  EXPECT_EQ(reqs[1].method, "GET");
  EXPECT_EQ(reqs[1].target, "/rest/v1/time_requests?id=in.(a,b)");
  EXPECT_FALSE(reqs[1].header("Prefer").has_value());
}

TEST(BackendClient, RedirectsAreNotFollowedSoTheTokenStaysHome) {
  BackendFixture env;
  testing::FakeBackend elsewhere;
  env.backend.script("/rest/v1/rpc/device_heartbeat",
                     {302, "moved", {{"Location", elsewhere.url() + "/rest/v1/rpc/device_heartbeat"}}});
  auto client = with_device_token(new_supabase_client(env.backend.url(), env.backend.anon_key(), env.transport()),
                                  "secret-token");
  auto r = client.device_rpc("device_heartbeat", Json::object(), ReadRule::Plain);
  EXPECT_EQ(shown(r), "API error: moved");
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(BackendClient, AHungBackendEndsWithinTheTimeLimit) {
  BackendFixture env;
  env.backend.script("/rest/v1/rpc/device_heartbeat", {.hang = true});
  auto client =
      with_device_token(new_supabase_client(env.backend.url(), env.backend.anon_key(), env.transport()), "tok");
  auto start = std::chrono::steady_clock::now();
  auto r = client.device_rpc("device_heartbeat", Json::object(), ReadRule::Plain);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, SupabaseError::Kind::RequestError);
  EXPECT_LT(took, std::chrono::seconds(5));
  // A client deadline tighter than the transport's limit wins.
  client.set_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
  start = std::chrono::steady_clock::now();
  ASSERT_FALSE(client.device_rpc("device_heartbeat", Json::object(), ReadRule::Plain));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
}

TEST(BackendClient, TlsChecksCertificatesAndHostNames) {
  testing::TestCerts certs;
  struct Case {
    const char* name;
    std::string cert, key;
    bool ok;
  };
  const Case cases[] = {
      {"a certificate from the trusted CA", certs.server_cert, certs.server_key, true},
      {"a self-signed certificate", certs.self_signed_cert, certs.self_signed_key, false},
      {"a trusted certificate for another host", certs.wrong_host_cert, certs.wrong_host_key, false},
  };
  for (const auto& c : cases) {
    auto transport = BackendFixture::short_limits();
    transport.ca_file = certs.ca_file;
    BackendFixture env(transport, {.tls = true, .cert_file = c.cert, .key_file = c.key});
    auto client =
        with_device_token(new_supabase_client(env.backend.url(), env.backend.anon_key(), env.transport()), "tok");
    env.backend.add_device("tok");
    auto r = client.device_rpc("device_heartbeat", Json::object(), ReadRule::Success);
    EXPECT_EQ(r.has_value(), c.ok) << c.name << ": " << shown(r);
    EXPECT_EQ(env.backend.requests().size(), c.ok ? 1u : 0u) << c.name;
  }
}

}  // namespace
}  // namespace holvanta
