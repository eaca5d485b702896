#include <gtest/gtest.h>

#include "commands/contexts.hpp"
#include "fake_backend/backend_fixture.hpp"
#include "fake_backend/test_certs.hpp"
#include "store/device_config.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "sync/doorbell.hpp"
#include "sync/realtime_protocol.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using testing::TestApp;
using testing::WsMode;

// The real protocol with every limit scaled down, so a test sees reconnects and silence quickly.
DoorbellOptions quick() {
  DoorbellOptions o;
  auto& t = o.timing;
  t.connect = 1000ms;
  t.send = 500ms;
  t.join_reply = 300ms;
  t.heartbeat = 100ms;
  t.recheck = 150ms;
  t.silence = 250ms;
  t.no_credentials_wait = 50ms;
  t.backoff_base = 20ms;
  t.backoff_max = 80ms;
  t.long_connection = 10s;
  t.jitter = false;
  return o;
}

// Waits for a condition by polling the signal's notifier (no sleeping).
template <class F>
bool eventually(SyncSignal& s, F f, std::chrono::milliseconds limit = 3000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    s.wait_for(10ms);
  }
  return true;
}

struct DoorbellEnv {
  FakeBackend backend;
  TestApp t{system_clock()};
  SyncSignal signal;
  void pair(const std::string& token = "tok") {
    ASSERT_TRUE(save_supabase_credentials(t.db(), *t.app.clock, backend.url(), backend.anon_key()));
    ASSERT_TRUE(save_device_registration(t.db(), *t.app.clock, "dev-1", token, std::nullopt, "family-1"));
  }
};

TEST(Doorbell, JoinsTheDeviceChannelAndTurnsRingsIntoJobBits) {
  DoorbellEnv e;
  e.pair();
  RealtimeDoorbell bell(sync_context(e.t.app), e.signal, quick());
  bell.start();
  ASSERT_TRUE(e.backend.wait_ws_joined(1, 3s));
  // The join raises 0x01f and marks the doorbell connected.
  ASSERT_TRUE(eventually(e.signal, [&] { return e.signal.pending.load() == JOB_PARENT_CHANGES; }));
  EXPECT_EQ(e.signal.take(), JOB_PARENT_CHANGES);
  EXPECT_TRUE(e.signal.connected.load());

  auto target = e.backend.ws_targets().at(0);
  EXPECT_EQ(target, "/realtime/v1/websocket?apikey=" + e.backend.anon_key() + "&vsn=1.0.0");
  auto join = e.backend.ws_frames().at(0);
  EXPECT_EQ(join["topic"], "realtime:" + device_topic("tok"));
  EXPECT_EQ(join.dump().find("tok\""), std::string::npos);  // the token itself never crosses the socket

  e.backend.ring("budget");
  ASSERT_TRUE(eventually(e.signal, [&] { return e.signal.pending.load() != 0; }));
  EXPECT_EQ(e.signal.take(), JOB_BUDGET);
  auto status = e.t.events("realtime-status");
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status[0].payload, Json::parse(R"({"connected":true})"));

  // Heartbeats go out with ascending refs from "2" and keep the connection alive past the silence limit.
  ASSERT_TRUE(e.backend.wait_ws_frames(5, 3s));
  auto frames = e.backend.ws_frames();
  EXPECT_EQ(frames[1], Json::parse(R"({"event":"heartbeat","payload":{},"ref":"2","topic":"phoenix"})"));
  EXPECT_EQ(frames[2]["ref"], "3");
  EXPECT_EQ(e.backend.ws_connections(), 1u);
  bell.stop();
}

TEST(Doorbell, ADroppedSocketReconnectsWithGrowingBackoff) {
  DoorbellEnv e;
  e.pair();
  testing::LogCapture logs;
  RealtimeDoorbell bell(sync_context(e.t.app), e.signal, quick());
  bell.start();
  ASSERT_TRUE(eventually(e.signal, [&] { return e.signal.connected.load(); }));
  e.backend.set_ws_mode(WsMode::RefuseJoin);
  e.backend.ws_drop_all();
  ASSERT_TRUE(e.backend.wait_ws_connections(4, 5s));
  e.backend.set_ws_mode(WsMode::Normal);
  ASSERT_TRUE(eventually(
      e.signal, [&] { return e.backend.ws_joined() == 1 && e.signal.connected.load(); }, 5s));
  bell.stop();

  auto waits = bell.waits();
  ASSERT_GE(waits.size(), 3u);
  EXPECT_EQ(waits[0], 20ms);  // after the drop
  EXPECT_EQ(waits[1], 40ms);  // refused joins back off further
  EXPECT_EQ(waits[2], 80ms);
  const auto warnings =
      logs.messages([](const auto& l) { return l.level == log::Level::Warn && l.target == log_target::kRealtime; });
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_TRUE(warnings[0] == "[Doorbell] socket closed" || warnings[0].starts_with("[Doorbell] socket error: "))
      << warnings[0];
  EXPECT_EQ(warnings[1], R"([Doorbell] join refused: {"reason":"unauthorized"})");
}

// A backend URL the check accepts with its scheme in capitals is one the doorbell reaches.
TEST(Doorbell, JoinsWithTheSchemeInAnyCase) {
  DoorbellEnv e;
  std::string url = e.backend.url();
  ASSERT_TRUE(url.starts_with("http://"));
  url = "HTTP://" + url.substr(7);
  ASSERT_TRUE(save_supabase_credentials(e.t.db(), *e.t.app.clock, url, e.backend.anon_key()));
  ASSERT_TRUE(save_device_registration(e.t.db(), *e.t.app.clock, "dev-1", "tok", std::nullopt, "family-1"));
  RealtimeDoorbell bell(sync_context(e.t.app), e.signal, quick());
  bell.start();
  EXPECT_TRUE(e.backend.wait_ws_joined(1, 3s));
  bell.stop();
}

// Frames of unexpected shapes are skipped: the channel stays joined and the next ring still rings.
TEST(Doorbell, MalformedFramesAreSkippedAndTheChannelStaysJoined) {
  DoorbellEnv e;
  e.pair();
  RealtimeDoorbell bell(sync_context(e.t.app), e.signal, quick());
  bell.start();
  ASSERT_TRUE(eventually(e.signal, [&] { return e.signal.connected.load(); }));
  e.signal.take();
  for (const char* frame :
       {R"({"event":"phx_reply","ref":"1","payload":[1,2]})", R"({"event":"broadcast","payload":["doorbell"]})",
        R"({"event":"broadcast","payload":{"event":"doorbell","payload":[7]}})", R"([{"event":"phx_close"}])",
        R"({"event":{"x":1}})"}) {
    e.backend.send_ws(Json::parse(frame));
  }
  e.backend.ring("messages");
  ASSERT_TRUE(eventually(e.signal, [&] { return (e.signal.pending.load() & JOB_MESSAGES) != 0; }));
  EXPECT_TRUE(e.signal.connected.load());
  EXPECT_EQ(e.backend.ws_connections(), 1u);
  bell.stop();
}

// A doorbell that keeps reconnecting keeps a bounded record of its waits.
TEST(Doorbell, TheRecordOfWaitsStaysBounded) {
  DoorbellEnv e;
  e.pair();
  e.backend.set_ws_mode(WsMode::RefuseJoin);
  auto options = quick();
  options.timing.backoff_base = 1ms;
  options.timing.backoff_max = 1ms;
  RealtimeDoorbell bell(sync_context(e.t.app), e.signal, options);
  bell.start();
  ASSERT_TRUE(e.backend.wait_ws_connections(80, 20s));
  bell.stop();
  EXPECT_LE(bell.waits().size(), 64u);
  EXPECT_GE(bell.waits().size(), 32u);
}

TEST(Doorbell, ASilentServerIsLeftAfterTheSilenceLimit) {
  DoorbellEnv e;
  e.pair();
  e.backend.set_ws_mode(WsMode::NoHeartbeatReply);
  testing::LogCapture logs;
  RealtimeDoorbell bell(sync_context(e.t.app), e.signal, quick());
  bell.start();
  ASSERT_TRUE(e.backend.wait_ws_connections(2, 5s));
  bell.stop();
  const auto warnings = logs.messages(log::Level::Warn);
  ASSERT_FALSE(warnings.empty());
  EXPECT_EQ(warnings[0], "[Doorbell] no reply from server, reconnecting");
}

TEST(Doorbell, UnpairingClosesTheSocketCleanlyAtTheNextRecheck) {
  DoorbellEnv e;
  e.pair();
  RealtimeDoorbell bell(sync_context(e.t.app), e.signal, quick());
  bell.start();
  ASSERT_TRUE(e.backend.wait_ws_joined(1, 3s));
  ASSERT_TRUE(clear_device_registration(e.t.db(), *e.t.app.clock));
  ASSERT_TRUE(eventually(e.signal, [&] { return !e.signal.connected.load() && e.backend.ws_joined() == 0; }));
  bell.stop();
  EXPECT_EQ(e.backend.ws_connections(), 1u);  // no credentials: no new connection
  auto status = e.t.events("realtime-status");
  ASSERT_EQ(status.size(), 2u);  // one event per real change
  EXPECT_EQ(status[1].payload, Json::parse(R"({"connected":false})"));
}

TEST(Doorbell, RefusesASelfSignedCertificate) {
  testing::TestCerts certs;
  FakeBackend backend({.tls = true, .cert_file = certs.self_signed_cert, .key_file = certs.self_signed_key});
  TestApp t{system_clock()};
  SyncSignal signal;
  ASSERT_TRUE(save_supabase_credentials(t.db(), *t.app.clock, backend.url(), backend.anon_key()));
  ASSERT_TRUE(save_device_registration(t.db(), *t.app.clock, "dev-1", "tok", std::nullopt, "family-1"));
  auto options = quick();
  options.ca_file = certs.ca_file;
  RealtimeDoorbell bell(sync_context(t.app), signal, options);
  bell.start();
  ASSERT_TRUE(eventually(signal, [&] { return bell.waits().size() >= 2; }));
  bell.stop();
  EXPECT_EQ(backend.ws_connections(), 0u);
  EXPECT_FALSE(signal.connected.load());

  // The same server with a certificate from the trusted CA is joined.
  FakeBackend good({.tls = true, .cert_file = certs.server_cert, .key_file = certs.server_key});
  ASSERT_TRUE(save_supabase_credentials(t.db(), *t.app.clock, good.url(), good.anon_key()));
  RealtimeDoorbell bell2(sync_context(t.app), signal, options);
  bell2.start();
  EXPECT_TRUE(good.wait_ws_joined(1, 3s));
  bell2.stop();
}

}  // namespace
}  // namespace holvanta
