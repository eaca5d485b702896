#include "store/messages.hpp"

#include <gtest/gtest.h>

#include "store_fixture.hpp"
#include "util/json.hpp"

using namespace holvanta;

namespace {

class MessagesTest : public holvanta::testing::StoreTest {
 protected:
  void child_message(const char* client_id, const char* created_at, int synced, const char* read_at = nullptr) {
    exec(
        "INSERT INTO messages (client_id, profile_id, sender, body, created_at, synced, read_at, error) "
        "VALUES (?1, 'p', 'child', 'hi', ?2, ?3, ?4, CASE WHEN ?3 = 0 THEN 'offline' END)",
        client_id, created_at, synced, read_at ? std::optional<std::string>(read_at) : std::nullopt);
  }
  LocalMessage by_client(const char* client_id) {
    auto m = load_message_by_client_id(db(), client_id);
    EXPECT_TRUE(m && *m) << client_id;
    return m && *m ? **m : LocalMessage{};
  }
};

TEST_F(MessagesTest, MergeMatchesALocalMessageByClientIdAndKeepsItsOwnReadMark) {
  child_message("c1", "2025-03-10T12:00:00+03:00", 0, "2025-03-10T12:01:00+03:00");
  CloudMessage cloud{
      "s1", "c1", "child", std::nullopt, "changed?", "2025-03-10T09:00:05.123456+00:00", "2025-03-10T09:30:00+00:00"};
  EXPECT_FALSE(*merge_cloud_message(db(), "p", cloud));
  LocalMessage m = by_client("c1");
  EXPECT_EQ(m.cloud_id, "s1");
  EXPECT_EQ(m.created_at, "2025-03-10T09:00:05.123456+00:00");
  EXPECT_EQ(m.read_at, "2025-03-10T12:01:00+03:00");
  EXPECT_TRUE(m.synced);
  EXPECT_FALSE(m.error);
  EXPECT_EQ(m.body, "hi");
}

TEST_F(MessagesTest, MergeInsertsANewParentMessageOnceAndOnlyFillsAnEmptyReadMarkLater) {
  CloudMessage cloud{"s2", std::nullopt, "parent", "Mom", "Dinner!", "2025-03-10T09:00:00+00:00", std::nullopt};
  EXPECT_TRUE(*merge_cloud_message(db(), "p", cloud));
  LocalMessage m = by_client("s2");  // no client id: the cloud id stands in
  EXPECT_EQ(m, (LocalMessage{m.id, "s2", "s2", "parent", "Mom", "Dinner!", "2025-03-10T09:00:00+00:00", std::nullopt,
                             true, std::nullopt}));
  EXPECT_EQ(count("SELECT read_synced FROM messages"), 1);
  EXPECT_EQ(*count_unread_parent_messages(db(), "p"), 1);

  cloud.read_at = "2025-03-10T09:10:00+00:00";
  EXPECT_FALSE(*merge_cloud_message(db(), "p", cloud));
  EXPECT_EQ(by_client("s2").read_at, "2025-03-10T09:10:00+00:00");
  cloud.read_at = "2025-03-10T09:20:00+00:00";
  EXPECT_FALSE(*merge_cloud_message(db(), "p", cloud));
  EXPECT_EQ(by_client("s2").read_at, "2025-03-10T09:10:00+00:00");
  EXPECT_EQ(count("SELECT COUNT(*) FROM messages"), 1);
  EXPECT_EQ(*count_unread_parent_messages(db(), "p"), 0);

  // A different cloud message whose id collides with a stored client id cannot be inserted.
  child_message("s3", "2025-03-10T09:00:00+00:00", 0);
  CloudMessage clash{"s3", std::nullopt, "parent", std::nullopt, "x", "2025-03-10T09:01:00+00:00", std::nullopt};
  auto merged = merge_cloud_message(db(), "p", clash);
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().message, "UNIQUE constraint failed: messages.client_id");
}

TEST_F(MessagesTest, ParentReadMarkReachesOnlySentChildMessagesUpToItsTime) {
  child_message("a", "2025-03-10T09:00:00+00:00", 1);
  child_message("b", "2025-03-10T09:05:00+00:00", 1);
  child_message("c", "2025-03-10T09:01:00+00:00", 0);  // not sent
  EXPECT_EQ(*mark_child_messages_read_until(db(), "p", "2025-03-10T08:00:00+00:00"), 0);
  EXPECT_EQ(*mark_child_messages_read_until(db(), "p", "2025-03-10T09:02:00+00:00"), 1);
  EXPECT_EQ(by_client("a").read_at, "2025-03-10T09:02:00+00:00");
  EXPECT_FALSE(by_client("b").read_at);
  EXPECT_FALSE(by_client("c").read_at);
}

TEST_F(MessagesTest, ChildReadsOfParentMessagesAreReportedUpToTheAcceptedTime) {
  EXPECT_FALSE(*latest_unsynced_parent_read(db(), "p"));
  exec(
      "INSERT INTO messages (client_id, profile_id, sender, body, created_at, read_at, read_synced) VALUES "
      "('x', 'p', 'parent', 'b', '2025-03-10T09:00:00+00:00', 'r', 0), "
      "('y', 'p', 'parent', 'b', '2025-03-10T09:05:00+00:00', 'r', 0), "
      "('z', 'q', 'parent', 'b', '2025-03-10T09:09:00+00:00', 'r', 0)");
  EXPECT_EQ(*latest_unsynced_parent_read(db(), "p"), "2025-03-10T09:05:00+00:00");
  EXPECT_EQ(*mark_parent_reads_synced(db(), "p", "2025-03-10T09:00:00+00:00"), 1);
  EXPECT_EQ(*latest_unsynced_parent_read(db(), "p"), "2025-03-10T09:05:00+00:00");
  EXPECT_EQ(*mark_parent_reads_synced(db(), "p", "2025-03-10T09:05:00+00:00"), 1);
  EXPECT_FALSE(*latest_unsynced_parent_read(db(), "p"));
}

TEST_F(MessagesTest, RowsReadStrictlyAndErrorsAreStored) {
  child_message("c1", "2025-03-10T09:00:00+00:00", 0);
  ASSERT_TRUE(set_message_error(db(), "c1", "too_long"));
  ASSERT_TRUE(set_message_error(db(), "unknown", "x"));
  LocalMessage m = by_client("c1");
  EXPECT_EQ(m.error, "too_long");
  EXPECT_FALSE(m.synced);
  EXPECT_EQ(local_message_to_json(m).dump(),
            R"({"id":)" + std::to_string(m.id) +
                R"(,"cloudId":null,"clientId":"c1","sender":"child","parentName":null,"body":"hi",)"
                R"("createdAt":"2025-03-10T09:00:00+00:00","readAt":null,"synced":false,"error":"too_long"})");
  EXPECT_FALSE(*load_message_by_client_id(db(), "nobody"));

  exec("UPDATE messages SET synced = 2");
  EXPECT_FALSE(by_client("c1").synced);
  exec("UPDATE messages SET body = x'00'");
  EXPECT_EQ(load_message_by_client_id(db(), "c1").error().kind, ErrorKind::InvalidType);

  child_message("c2", "2025-03-10T09:01:00+00:00", 1);
  {
    auto hold = db().lock();
    auto query = hold->prepare_bound(
        std::string("SELECT ") + kMessageColumns + " FROM messages WHERE profile_id = ?1 ORDER BY id", "p");
    ASSERT_TRUE(query);
    EXPECT_FALSE(collect_message_rows(*query));  // the bad first row fails the whole list
  }

  exec("DROP TABLE messages");
  EXPECT_FALSE(load_message_by_client_id(db(), "c1"));
}

}  // namespace
