#include <gtest/gtest.h>

#include "fake_backend/backend_fixture.hpp"
#include "family/message_sync.hpp"
#include "store/device_config.hpp"
#include "store/messages.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "sync/supabase_client.hpp"
#include "util/json.hpp"

namespace holvanta {
namespace {

using testing::AppBuilder;
using testing::BackendFixture;
using testing::TestApp;

constexpr const char* kChild = "child-1";

// A stored message the backend knows: `client_id` with the backend's `cloud_id`.
void stored(Database& db, const std::string& client_id, const std::string& cloud_id) {
  ASSERT_TRUE(insert_child_message(db, client_id, kChild, "hi", "2025-12-17T23:59:00.000000Z"));
  CloudMessage m{cloud_id, client_id, "child", std::nullopt, "hi", "2025-12-17T23:59:00.000000Z", std::nullopt};
  ASSERT_EQ(merge_cloud_message(db, kChild, m), Result<bool>(false));
}

// Elements of a reply that would give one stored message another one's ids are set aside, each
// logged once; everything else in the reply is stored, and every later poll goes on.
TEST(MessageSync, AnElementThatClashesWithAnotherStoredMessageIsSkippedAndTheRestIsStored) {
  BackendFixture env;
  TestApp t{AppBuilder().transport(env.factory)};
  t.pair_with(env.backend, "tok", kChild);
  stored(t.db(), "client-a", "cloud-a");
  stored(t.db(), "client-b", "cloud-b");
  ASSERT_TRUE(insert_child_message(t.db(), "client-c", kChild, "unsent", "2025-12-17T23:59:30.000000Z"));
  // The send's answer gives the unsent message the backend id of client-b's.
  env.backend.script("/rest/v1/rpc/device_send_message",
                     {.body = R"({"success":true,"message":{"id":"cloud-b","client_id":"client-c","sender":"child",)"
                              R"("body":"unsent","created_at":"2025-12-18T00:00:00.000000Z"}})"});
  env.backend.script(
      "/rest/v1/rpc/device_get_messages",
      {.body =
           R"({"success":true,"parent_read_up_to":null,"messages":[)"
           // client-b's message under client-a's backend id; a message whose only id is client-a's
           R"({"id":"cloud-a","client_id":"client-b","sender":"child","body":"hi","created_at":"2025-12-18T00:00:01Z"},)"
           R"({"id":"client-a","sender":"parent","body":"x","created_at":"2025-12-18T00:00:02Z"},)"
           R"({"id":"cloud-p","client_id":null,"sender":"parent","parent_name":"Mum","body":"new",)"
           R"("created_at":"2025-12-18T00:00:03Z"}]})"});
  auto client = client_from_config(*load_device_config(t.db()), env.transport());
  testing::LogCapture logs;

  auto first = sync_messages(client, t.db(), *t.app.clock, kChild);
  ASSERT_TRUE(first) << first.error().display();
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ((*first)[0].id, "cloud-p");
  auto parent = load_message_by_client_id(t.db(), "cloud-p");
  ASSERT_TRUE(parent && *parent);
  EXPECT_EQ((*parent)->body, "new");
  EXPECT_EQ((*load_message_by_client_id(t.db(), "client-b"))->cloud_id, "cloud-b") << "left as it was";
  EXPECT_FALSE((*load_message_by_client_id(t.db(), "client-c"))->synced) << "sent again by a later poll";

  auto second = sync_messages(client, t.db(), *t.app.clock, kChild);
  ASSERT_TRUE(second) << second.error().display();
  EXPECT_TRUE(second->empty());
  EXPECT_EQ(logs.count_containing("[Messages] Skipped"), 3u) << "each clash once, not at every poll";
}

}  // namespace
}  // namespace holvanta
