#include <gtest/gtest.h>

#include "family/message_sync.hpp"
#include "family_fixture.hpp"
#include "store/messages.hpp"
#include "util/json.hpp"

namespace holvanta::testing {
namespace {

using namespace std::chrono_literals;

class Messages : public FamilyTest {
 protected:
  void SetUp() override {
    FamilyTest::SetUp();
    log_in();
  }
  Json send(const std::string& body) { return value("send_message", {{"body", body}}); }
  std::vector<LocalMessage> stored() {
    auto all = newest_messages(db(), "p-ada", 300);
    EXPECT_TRUE(all.has_value());
    return all.value_or(std::vector<LocalMessage>{});
  }
  std::optional<LocalMessage> by_client(const std::string& client_id) {
    auto m = load_message_by_client_id(db(), client_id);
    return m ? *m : std::nullopt;
  }
  // A parent message as the backend lists it.
  static Json parent_message(const std::string& id, const std::string& body, const std::string& at) {
    return {{"id", id},     {"client_id", "c-" + id}, {"sender", "parent"}, {"parent_name", "Mum"},
            {"body", body}, {"created_at", at},       {"read_at", nullptr}};
  }
  void empty_inbox() { script("device_get_messages", 200, {{"success", true}, {"messages", Json::array()}}); }
};

TEST_F(Messages, SendMessageChecksTheBodyInCharacters) {
  std::string two_byte_1000;
  for (int i = 0; i < 1000; ++i) two_byte_1000 += "ş";
  struct Case {
    std::string body;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"   ", false},
      {"", false},
      {"\u3000\t\n", false},
      {two_byte_1000, true},
      {two_byte_1000 + "ş", false},
      {std::string(1000, 'a'), true},
      {std::string(1001, 'a'), false},
  };
  for (const auto& c : cases) {
    const std::string reply = call("send_message", {{"body", c.body}});
    if (c.ok) {
      EXPECT_NE(reply, "invalid_body") << c.body.size();
    } else {
      EXPECT_EQ(reply, "invalid_body") << c.body.size();
    }
  }
  EXPECT_EQ(stored().size(), 2u);
}

TEST_F(Messages, SentMessageIsStoredTrimmedAndUnsentUntilThePoll) {
  pair();
  const Json m = send("  \u00a0hello Mum\n ");
  EXPECT_EQ(m["body"], "hello Mum");
  EXPECT_EQ(m["sender"], "child");
  EXPECT_EQ(m["synced"], false);
  EXPECT_TRUE(m["error"].is_null());
  EXPECT_TRUE(m["cloudId"].is_null());
  EXPECT_EQ(m["clientId"].get<std::string>().size(), 36u);
  EXPECT_TRUE(backend().requests().empty());

  const Json all = value("get_messages");
  ASSERT_EQ(all["messages"].size(), 1u);
  EXPECT_EQ(all["messages"][0]["clientId"], m["clientId"]);
  EXPECT_EQ(all["unread"], 0);
}

TEST_F(Messages, LocalCommandsNeedAnActiveProfile) {
  t.app.state->active_profile_id->set(std::nullopt);
  for (const char* command : {"get_messages", "mark_messages_read", "poll_messages"})
    EXPECT_EQ(call(command), "No active profile") << command;
  EXPECT_EQ(call("send_message", {{"body", "hi"}}), "No active profile");
  EXPECT_EQ(call("retry_message", {{"clientId", "x"}}), "No active profile");
}

TEST_F(Messages, PollOnAnUnpairedDeviceSendsNothing) {
  send("hi");
  EXPECT_EQ(value("poll_messages"), Json({{"unread", 0}, {"incoming", Json::array()}}));
  EXPECT_TRUE(backend().requests().empty());
}

TEST_F(Messages, MessagesOlderThanTenMinutesExpireInsteadOfBeingSent) {
  pair();
  const std::string old_id = send("old")["clientId"];
  clock().advance(1s);
  const std::string edge_id = send("edge")["clientId"];
  clock().advance(600s);  // "old" is now 601 s old, "edge" exactly 600 s
  script("device_send_message", 200, {{"success", true}});
  empty_inbox();
  value("poll_messages");

  auto sends = sent("device_send_message");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].json["p_client_id"], edge_id);
  EXPECT_EQ(sends[0].json["p_body"], "edge");
  EXPECT_EQ(by_client(old_id)->error, "message_expired");
  // Accepted without a readable message: still unsent, tried again next time.
  EXPECT_FALSE(by_client(edge_id)->synced);
  EXPECT_FALSE(by_client(edge_id)->error.has_value());
}

TEST_F(Messages, RateLimitStopsEveryLaterMessageOfTheRun) {
  pair();
  std::vector<std::string> ids;
  for (const char* body : {"one", "two", "three"}) ids.push_back(send(body)["clientId"]);
  script("device_send_message", 200, {{"success", false}, {"error", "message_rate_limited"}});
  empty_inbox();
  value("poll_messages");
  EXPECT_EQ(sent("device_send_message").size(), 1u);
  for (const auto& id : ids) EXPECT_EQ(by_client(id)->error, "message_rate_limited");

  // A retry clears the error and renews the time; an accepted message cannot be retried.
  EXPECT_EQ(value("retry_message", {{"clientId", ids[0]}}), true);
  EXPECT_FALSE(by_client(ids[0])->error.has_value());
  EXPECT_EQ(value("retry_message", {{"clientId", "unknown"}}), false);
}

TEST_F(Messages, RefusalsKeepTheirTextAndFailedCallsKeepTheMessageUnsent) {
  pair();
  const std::string refused = send("a")["clientId"];
  script("device_send_message", 200, {{"success", false}, {"error", "body_blocked"}}, 1);
  script("device_send_message", 200, {{"success", false}}, 1);
  script("device_send_message", 500, "boom", 1);
  empty_inbox();
  LogCapture lines;
  value("poll_messages");
  EXPECT_EQ(by_client(refused)->error, "body_blocked");
  EXPECT_TRUE(lines.has("[Messages] Server refused message " + refused + ": body_blocked"));

  const std::string no_text = send("b")["clientId"];
  value("poll_messages");
  EXPECT_EQ(by_client(no_text)->error, "send_failed");

  const std::string failed = send("c")["clientId"];
  EXPECT_EQ(value("poll_messages"), Json({{"unread", 0}, {"incoming", Json::array()}}));
  EXPECT_FALSE(by_client(failed)->error.has_value());
  EXPECT_FALSE(by_client(failed)->synced);
  EXPECT_EQ(lines.count_starting("[Messages] Poll failed: Supabase error: API error: boom"), 1u);
}

TEST_F(Messages, AcceptedMessageTakesTheBackendsIdAndTime) {
  pair();
  empty_inbox();
  value("poll_messages");
  const std::string id = send("hi")["clientId"];
  script("device_send_message", 200,
         {{"success", true},
          {"message",
           {{"id", "m-1"},
            {"client_id", id},
            {"sender", "child"},
            {"body", "hi"},
            {"created_at", "2025-03-01T10:00:05Z"}}}});
  value("poll_messages");
  auto m = by_client(id);
  EXPECT_TRUE(m->synced);
  EXPECT_EQ(m->cloud_id, "m-1");
  EXPECT_EQ(m->created_at, "2025-03-01T10:00:05Z");

  // Fetches start 10 s before the newest message the backend knows; none known: from the start.
  auto fetches = sent("device_get_messages");
  ASSERT_EQ(fetches.size(), 2u);
  EXPECT_TRUE(fetches[0].json["p_after"].is_null());
  EXPECT_EQ(fetches[1].json["p_after"], "2025-03-01T09:59:55.000000Z");
  EXPECT_EQ(fetches[1].json["p_limit"], 200);
}

TEST_F(Messages, ReadMarksTravelBothWays) {
  pair();
  const std::string mine = send("hi")["clientId"];
  script("device_send_message", 200,
         {{"success", true},
          {"message",
           {{"id", "m-1"},
            {"client_id", mine},
            {"sender", "child"},
            {"body", "hi"},
            {"created_at", "2025-03-01T10:00:05.000000Z"}}}});
  script("device_get_messages", 200,
         {{"success", true},
          {"messages", Json::array({parent_message("p-1", "<b>dinner</b>", "2025-03-01T10:01:00.000000Z"),
                                    Json{{"id", "bad"}, {"sender", 7}}})},
          {"parent_read_up_to", "2025-03-01T10:00:30Z"}});
  const Json polled = value("poll_messages");
  EXPECT_EQ(polled["incoming"], Json::array({Json{{"parentName", "Mum"}, {"body", "<b>dinner</b>"}}}));
  EXPECT_EQ(polled["unread"], 1);
  EXPECT_EQ(by_client(mine)->read_at, "2025-03-01T10:00:30.000000Z");

  // The same parent message fetched again is not new.
  EXPECT_EQ(value("poll_messages")["incoming"], Json::array());

  // The child's read goes out with the next poll, and again after a failed report.
  value("mark_messages_read");
  EXPECT_EQ(value("get_messages")["unread"], 0);
  script("device_mark_messages_read", 500, "down", 1);
  script("device_mark_messages_read", 200, {{"success", true}});
  value("poll_messages");
  value("poll_messages");
  value("poll_messages");
  auto reports = sent("device_mark_messages_read");
  ASSERT_EQ(reports.size(), 2u);
  for (const auto& r : reports) EXPECT_EQ(r.json["p_up_to"], "2025-03-01T10:01:00.000000Z");
}

TEST_F(Messages, FetchWithoutSuccessMergesNothing) {
  pair();
  script("device_get_messages", 200,
         {{"success", false}, {"messages", Json::array({parent_message("p-1", "x", "2025-03-01T10:00:00Z")})}});
  LogCapture lines;
  EXPECT_EQ(value("poll_messages")["incoming"], Json::array());
  EXPECT_TRUE(lines.has("[Messages] Poll failed: Supabase error: API error: Unknown error"));
  EXPECT_TRUE(stored().empty());
}

TEST(MessageTimeText, SixFractionDigitsInUtc) {
  const WallTime t = WallTime{} + std::chrono::seconds(1740820502) + std::chrono::microseconds(123456);
  EXPECT_EQ(message_time_text(t), "2025-03-01T09:15:02.123456Z");
}

}  // namespace
}  // namespace holvanta::testing
