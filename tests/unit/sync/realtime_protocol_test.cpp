#include <gtest/gtest.h>

#include "sync/realtime_protocol.hpp"
#include "util/ids.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;

TEST(RealtimeUrl, SchemeAndTrailingSlashes) {
  EXPECT_EQ(realtime_socket_url("https://x.example.co/base///", "k+y"),
            "wss://x.example.co/base/realtime/v1/websocket?apikey=k+y&vsn=1.0.0");
  EXPECT_EQ(realtime_socket_url("http://127.0.0.1:5000", "k"),
            "ws://127.0.0.1:5000/realtime/v1/websocket?apikey=k&vsn=1.0.0");
  EXPECT_EQ(realtime_socket_url("ftp://h/", "k"), "ftp://h/realtime/v1/websocket?apikey=k&vsn=1.0.0");
  // The scheme as the backend URL check reads it: without regard to case.
  EXPECT_EQ(realtime_socket_url("HTTPS://X.example.co", "k"),
            "wss://X.example.co/realtime/v1/websocket?apikey=k&vsn=1.0.0");
  EXPECT_EQ(realtime_socket_url("Http://[::1]:5000/", "k"), "ws://[::1]:5000/realtime/v1/websocket?apikey=k&vsn=1.0.0");
}

TEST(RealtimeFrames, JoinAndHeartbeatAreCompactWithSortedKeys) {
  std::string topic = device_topic("tok");
  EXPECT_EQ(topic, "device:" + sha256_hex("tok"));
  EXPECT_EQ(join_frame(topic),
            R"({"event":"phx_join","join_ref":"1","payload":{"config":{"broadcast":{"ack":false,"self":false},)"
            R"("presence":{"key":""},"private":false}},"ref":"1","topic":"realtime:)" +
                topic + R"("})");
  EXPECT_EQ(heartbeat_frame(2), R"({"event":"heartbeat","payload":{},"ref":"2","topic":"phoenix"})");
  EXPECT_EQ(realtime_status_json(true), R"({"connected":true})");
}

TEST(RealtimeFrames, ClassifiesEachKindOfFrame) {
  using K = ClassifiedFrame::Kind;
  struct Case {
    const char* text;
    K kind;
    std::string detail;
  };
  const Case cases[] = {
      {R"({"event":"phx_reply","ref":"1","payload":{"status":"ok"}})", K::Joined, ""},
      {R"({"event":"phx_reply","ref":"1","payload":{"status":"error","response":{"reason":"x"}}})", K::JoinRefused,
       R"({"reason":"x"})"},
      {R"({"event":"phx_reply","ref":"1","payload":{"response":"no"}})", K::JoinRefused, R"("no")"},
      {R"({"event":"phx_reply","ref":"1","payload":{}})", K::JoinRefused, ""},
      {R"({"event":"phx_reply","ref":"7","payload":{"status":"ok"}})", K::OtherReply, ""},
      {R"({"event":"phx_reply","ref":1})", K::OtherReply, ""},
      {R"({"event":"broadcast","payload":{"event":"doorbell","payload":{"kind":"budget"}}})", K::Ring, "budget"},
      {R"({"event":"broadcast","payload":{"event":"doorbell","payload":{"kind":5}}})", K::Ring, ""},
      {R"({"event":"broadcast","payload":{"event":"other"}})", K::Ignored, ""},
      {R"({"event":"phx_close"})", K::ChannelClosed, ""},
      {R"({"event":"phx_error"})", K::ChannelClosed, ""},
      {R"({"event":"presence_state"})", K::Ignored, ""},
      {R"({"event":7})", K::Ignored, ""},
      {"not json", K::Ignored, ""},
      // Frames of an unexpected shape read their paths as missing; none of them throws.
      {R"({"event":"phx_reply","ref":"1","payload":[1,2]})", K::JoinRefused, ""},
      {R"({"event":"phx_reply","ref":"1","payload":{"status":["ok"],"response":[1]}})", K::JoinRefused, "[1]"},
      {R"({"event":"broadcast","payload":["doorbell"]})", K::Ignored, ""},
      {R"({"event":"broadcast","payload":{"event":"doorbell","payload":[{"kind":"budget"}]}})", K::Ring, ""},
      {R"([{"event":"phx_close"}])", K::Ignored, ""},
  };
  for (const auto& c : cases) {
    ClassifiedFrame f;
    ASSERT_NO_THROW(f = classify_realtime_message(c.text)) << c.text;
    EXPECT_EQ(f.kind, c.kind) << c.text;
    EXPECT_EQ(f.text, c.detail) << c.text;
  }
}

TEST(RealtimeFrames, RingKindsMapExactlyElseToTheFiveParentJobs) {
  EXPECT_EQ(ring_bits("settings"), 0x001u);
  EXPECT_EQ(ring_bits("requests"), 0x002u);
  EXPECT_EQ(ring_bits("commands"), 0x004u);
  EXPECT_EQ(ring_bits("restrictions"), 0x008u);
  EXPECT_EQ(ring_bits("messages"), 0x010u);
  EXPECT_EQ(ring_bits("budget"), 0x020u);
  EXPECT_EQ(ring_bits("Budget"), 0x01fu);
  EXPECT_EQ(ring_bits(""), 0x01fu);
}

TEST(Backoff, DoublesToSixtyAndResetsAfterACleanEndOrALongConnection) {
  Backoff b;
  std::vector<long> waits;
  for (int i = 0; i < 8; ++i) waits.push_back(b.after_session(true, 1s).count() / 1000);
  EXPECT_EQ(waits, (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60}));
  EXPECT_EQ(b.after_session(true, 121s), 1s);
  EXPECT_EQ(b.after_session(true, 120s), 2s);  // exactly 120 s does not count
  EXPECT_EQ(b.after_session(false, 1s), 1s);
}

TEST(Backoff, JitterIsTheSubSecondNanosModuloAThousandInMilliseconds) {
  WallTime t = WallTime{} + std::chrono::seconds(1'700'000'000) + std::chrono::nanoseconds(123'456'789);
  EXPECT_EQ(jitter(t), 789ms);
  EXPECT_EQ(jitter(WallTime{} - 5s), 0ms);
}

}  // namespace
}  // namespace holvanta
