// The agent against a backend that misbehaves in every way it can, for a simulated span (five
// minutes here; HOLVANTA_HOSTILE_MINUTES=60 in `make soak`): server errors, refused logins, garbage
// and cut-off JSON, wrong types, bodies past the size cap, hangs, slow answers, dropped connections,
// and on the websocket floods, endless rings, a join refused or never answered, torn connections.
// The scheduler is ticked on a fake clock together with the session guard; the doorbell runs on its
// own thread in real time with short timings. Once the backend behaves again every queued usage log
// arrives exactly once, counting never stopped, both loops make progress, and memory is flat.
// Besides: replies and command payloads nested 100,000 levels deep, a configuration for a child
// this device does not have, a store that refuses writes for a while, and a created time request
// whose answer is lost.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/sync_steps.hpp"
#include "commands/contexts.hpp"
#include "fake_backend/backend_fixture.hpp"
#include "family/exit_flush.hpp"
#include "family/pairing.hpp"
#include "monitor/monitor_effects.hpp"
#include "monitor/session_guard.hpp"
#include "platform/fake/fake_platform.hpp"
#include "store/child_requests.hpp"
#include "store/daily_state.hpp"
#include "store/profiles.hpp"
#include "store/usage_logs.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "support/silent_effects.hpp"
#include "support/test_app.hpp"
#include "sync/doorbell.hpp"
#include "sync/scheduler.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/timefmt.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define HOLVANTA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOLVANTA_ASAN 1
#endif
#endif
#ifndef HOLVANTA_ASAN
#define HOLVANTA_ASAN 0
#endif

namespace holvanta {
namespace {

using namespace std::chrono_literals;
using testing::BackendFixture;
using testing::FakeBackend;
using testing::RouteScript;
using testing::TestApp;
using testing::WsMode;

constexpr const char* kChild = "child-1";

using NoEffects = holvanta::testing::SilentEffects;

// Every route a pass or the exit flush may call.
const std::vector<std::string>& routes() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (const char* rpc : {"device_get_config",
                            "device_upsert_daily_state",
                            "device_heartbeat",
                            "device_get_approved_requests",
                            "device_mark_request_applied",
                            "cleanup_old_time_requests",
                            "device_get_pending_commands",
                            "device_mark_command_executed",
                            "device_fetch_app_restrictions",
                            "device_get_messages",
                            "device_send_message",
                            "device_mark_messages_read",
                            "device_insert_activity_events",
                            "device_insert_site_visits",
                            "device_upsert_active_app",
                            "device_set_running_apps",
                            "device_report_os_account",
                            "device_upsert_installed_apps",
                            "device_upsert_profile",
                            "device_enqueue_notification",
                            "device_mark_offline"})
      out.push_back(std::string("/rest/v1/rpc/") + rpc);
    for (const char* table : {"usage_logs", "time_requests", "profiles"})
      out.push_back(std::string("/rest/v1/") + table);
    return out;
  }();
  return paths;
}

struct Storm {
  const char* name;
  RouteScript http;
  WsMode ws = WsMode::Normal;
  // Run against the websocket once per simulated second of the storm.
  void (*each_second)(FakeBackend&) = nullptr;
  const char* only = nullptr;  // the one route the script is for; the others behave
  bool read_only_store = false;
  bool new_request = false;  // the child asks for time as the storm starts
  bool every_step = false;   // every step of the scheduler runs each second
};

constexpr const char* kDeepCommand = "deep-1";

std::vector<Storm> storms() {
  const std::string huge(17u << 20, '[');  // past the transport's 16 MiB cap
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  return {
      {"nested replies",
       {.status = 200, .body = R"({"success":true,"settings":{"a":)" + deep + "}}"},
       WsMode::Normal,
       nullptr,
       nullptr,
       false,
       false,
       true},
      {"nested payloads",
       {.status = 200,
        .body = std::string(R"([{"id":")") + kDeepCommand + R"(","command":"start_timer","payload":)" + deep + "}]"},
       WsMode::Normal,
       [](FakeBackend& b) { b.ring("commands"); }},
      {"a child this device does not have",
       {.status = 200,
        .body = R"({"success":true,"child_id":"ghost","settings":{"daily_limit_minutes":1,"screen_locked":true},)"
                R"("profiles":[{"id":"child-1","name":"Ada","role":"child"},{"id":"ghost-9","role":"parent"}]})"},
       WsMode::Normal,
       [](FakeBackend& b) { b.ring("settings"); },
       "/rest/v1/rpc/device_get_config"},
      // Every step gets good replies it cannot store; only the usage logs are refused, as a log
      // accepted there but not marked here would arrive twice.
      {"a store that refuses writes",
       {.status = 503, .body = "busy"},
       WsMode::Normal,
       nullptr,
       "/rest/v1/usage_logs",
       true,
       false,
       true},
      {"a lost create reply",
       {.drop = true, .pass = true},
       WsMode::Normal,
       [](FakeBackend& b) { b.ring("requests"); },
       "/rest/v1/time_requests",
       false,
       true},
      {"server errors",
       {.status = 500, .body = R"({"message":"internal"})"},
       WsMode::Normal,
       [](FakeBackend& b) { b.ring("budget"); }},
      {"refused logins", {.status = 401, .body = R"({"message":"JWT expired","code":"PGRST301"})"}, WsMode::RefuseJoin},
      {"garbage",
       {.status = 200, .body = "<html>\x01\xff\xfe not json"},
       WsMode::Normal,
       [](FakeBackend& b) {
         for (int i = 0; i < 50; ++i)
           b.send_ws(Json{{"event", "broadcast"}, {"payload", {{"event", i}}}, {"topic", 7}});
       }},
      {"cut-off JSON", {.status = 200, .body = R"({"success":true,"others":[{"used_minutes":)"}, WsMode::SilentJoin},
      {"wrong types",
       {.status = 200, .body = R"({"success":"yes","others":{"a":1},"requests":7,"settings":[1,2],"profiles":"x"})"},
       WsMode::Normal,
       [](FakeBackend& b) {
         for (int i = 0; i < 20; ++i) b.ring("requests");
       }},
      {"huge bodies", {.status = 200, .body = huge}, WsMode::NoHeartbeatReply},
      {"hangs", {.hang = true}, WsMode::Normal, [](FakeBackend& b) { b.ws_drop_all(); }},
      {"slow answers",
       {.status = 201, .body = "[]", .delay = 60ms},
       WsMode::Normal,
       [](FakeBackend& b) { b.ring("config"); }},
      {"dropped connections", {.drop = true}, WsMode::Normal, [](FakeBackend& b) { b.ws_close_all(); }},
      {"cut bodies", {.status = 200, .body = std::string(4096, ' ') + "[]", .cut_after = 100}, WsMode::Normal},
  };
}

// Resident size once the allocator has handed back what it holds free: what remains is in use.
size_t resident_bytes() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

int simulated_minutes() {
  const char* env = std::getenv("HOLVANTA_HOSTILE_MINUTES");
  return env ? std::max(1, std::atoi(env)) : 5;
}

class HostileBackend : public ::testing::Test {
 protected:
  static TransportOptions tight() {
    TransportOptions o;
    o.connect_timeout = 250ms;
    o.total_timeout = 600ms;
    return o;
  }

  HostileBackend() {
    env.attach(t.app);
    t.pair_with(env.backend, "tok", kChild);
    EXPECT_TRUE(upsert_profile(t.db(), kChild, "Ada", std::nullopt));
    env.backend.add_profile("family-1", kChild, "Ada");
    platform->set([](FakePlatform::Answers& a) { a.idle_seconds = 0.0; });
    t.app.platform = platform;
    t.app.state->active_profile_id->set(std::string(kChild));
    // The timer started now, as start_timer leaves it.
    auto day = today_daily_state(t.db(), *clock, kChild);
    EXPECT_TRUE(day);
    day->is_active = true;
    EXPECT_TRUE(save_daily_state(t.db(), kChild, *day));
    EXPECT_TRUE(
        insert_usage_log(t.db(), kChild, timefmt::local_date(clock->wall()), timefmt::to_rfc3339_local(clock->wall())));
  }

  void set_locked(bool locked) {
    platform->set([&](FakePlatform::Answers& a) { a.session = SessionState{.screen_locked = locked}; });
  }

  // One simulated second: the guard ticks, and the scheduler when its wait is over.
  void second(SessionGuard& guard, SyncScheduler& scheduler) {
    clock->advance(1s);
    guard.tick();
    if (clock->monotonic() >= next_pass) {
      auto tick = scheduler.tick();
      next_pass = clock->monotonic() + std::min<std::chrono::nanoseconds>(tick.wait, 3s);
      if (tick.bits) ++passes;
    }
  }

  struct Logs {
    size_t closed = 0;
    size_t synced = 0;
    bool all_in_backend_once = true;
    std::string detail;  // the logs that are not (yet) in the backend exactly once
  };
  Logs logs() {
    Logs out;
    // By instant: the upload writes the start in UTC, the store keeps it with its offset.
    auto instant = [](const std::string& text) {
      auto parsed = timefmt::parse_rfc3339(text);
      return parsed ? parsed->time_since_epoch().count() : int64_t{-1};
    };
    std::map<int64_t, int> uploaded;
    for (const auto& row : env.backend.table("usage_logs")) ++uploaded[instant(row.value("start_time", ""))];
    auto hold = t.db().lock();
    auto stmt = hold->prepare("SELECT start_time, synced FROM usage_logs WHERE end_time IS NOT NULL");
    EXPECT_TRUE(stmt);
    while (auto row = stmt->step()) {
      if (!*row) break;
      ++out.closed;
      const bool synced = *stmt->int64(1) == 1;
      out.synced += synced;
      const std::string start = *stmt->text(0);
      const auto found = uploaded.find(instant(start));
      const int copies = found == uploaded.end() ? 0 : found->second;
      if (!synced || copies != 1) {
        out.all_in_backend_once = false;
        out.detail += start + " synced " + std::to_string(synced) + " copies " + std::to_string(copies) + "\n";
      }
    }
    for (const auto& [start, copies] : uploaded) {
      if (copies == 1) continue;
      out.all_in_backend_once = false;
      out.detail +=
          "an upload starting at " + std::to_string(start) + " arrived " + std::to_string(copies) + " times\n";
    }
    return out;
  }

  testing::ScopedTz tz{"UTC"};
  BackendFixture env{tight()};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(*timefmt::parse_rfc3339("2026-03-14T09:00:00Z"));
  TestApp t{clock};
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  NoEffects effects;
  MonoTime next_pass{};
  int passes = 0;
};

TEST_F(HostileBackend, EveryQueuedLogArrivesOnceAndBothLoopsGoOnAfterTheStorm) {
  SyncSignal& signal = t.app.process->sync_signal;
  SessionGuard guard({*t.app.state, *clock, *platform, t.app.process->session_flags, effects});
  SyncScheduler scheduler(sync_context(t.app), compose_sync_steps(t.app), signal);
  DoorbellOptions bell_options;
  bell_options.timing = {.connect = 500ms,
                         .send = 500ms,
                         .join_reply = 300ms,
                         .heartbeat = 200ms,
                         .recheck = 1s,
                         .silence = 800ms,
                         .no_credentials_wait = 200ms,
                         .backoff_base = 20ms,
                         .backoff_max = 200ms,
                         .long_connection = 2s,
                         .jitter = false};
  RealtimeDoorbell doorbell(sync_context(t.app), signal, bell_options);
  std::mutex mu;
  std::condition_variable cv;
  uint32_t rang = 0;  // guarded by mu
  doorbell.set_ring_observer([&](uint32_t bits) {
    std::lock_guard lock(mu);
    rang |= bits;
    cv.notify_all();
  });
  doorbell.start();
  ASSERT_TRUE(env.backend.wait_ws_joined(1, 10s));
  for (int s = 0; s < 30; ++s) second(guard, scheduler);

  // Every storm comes back once per cycle; the first cycle warms up what the allocator and the
  // buffers keep, and memory is measured from its end.
  const auto all = storms();
  const int minutes = simulated_minutes();
  const int cycles = std::max(2, minutes / 5);
  const int per_storm = std::max(10, minutes * 60 / (cycles * static_cast<int>(all.size())));
  int unlocked_seconds = 30, elapsed = 0;
  bool locked = false;
  size_t rss_before = 0;
  for (size_t round = 0; round < static_cast<size_t>(cycles) * all.size(); ++round) {
    if (round == all.size()) rss_before = resident_bytes();
    const Storm& storm = all[round % all.size()];
    env.backend.clear_scripts();
    for (const auto& path : routes())
      if (!storm.only || path == storm.only) env.backend.script(path, storm.http);
    env.backend.set_ws_mode(storm.ws);
    if (storm.ws != WsMode::Normal) env.backend.ws_drop_all();
    // As create_child_request would: only while no request of the child is open.
    if (storm.new_request && find_open_request(t.db(), *clock, kChild)->has_value() == false) {
      EXPECT_TRUE(insert_child_request(t.db(), *clock, kChild, std::string("more"), 15));
    }
    if (storm.read_only_store) {
      ASSERT_TRUE(t.db().lock()->exec_script("PRAGMA query_only = ON;"));
    }
    for (int s = 0; s < per_storm; ++s, ++elapsed) {
      // The child locks the screen for a minute every five: the guard closes a log, queued for upload.
      const bool lock_now = elapsed % 300 >= 240;
      if (lock_now != locked) set_locked(locked = lock_now);
      second(guard, scheduler);
      unlocked_seconds += locked ? 0 : 1;
      if (storm.each_second) storm.each_second(env.backend);
      if (storm.every_step) signal.raise(JOB_ALL);
    }
    if (storm.read_only_store) {
      ASSERT_TRUE(t.db().lock()->exec_script("PRAGMA query_only = OFF;"));
    }
    if (std::string(storm.name) == "hangs") {
      // The exit flush against a backend that never answers ends within its bound.
      const auto started = std::chrono::steady_clock::now();
      EXPECT_TRUE(run_bounded_exit_flush(family_context(t.app), t.app.monitor, {}))
          << "the flush ended within its wait";
      EXPECT_LT(std::chrono::steady_clock::now() - started, 5s + 500ms);
    }
  }
  EXPECT_GT(passes, 0);
  const size_t queued = logs().closed;
  EXPECT_GE(queued, static_cast<size_t>(minutes / 5)) << "the guard closed a log at each lock";

  // The backend behaves again. Requests get the product's own time limits from here on: a request
  // the backend stored but whose answer the agent gave up on would be sent again, since the upload
  // carries no key the backend could recognise it by, and a loaded machine must not look like that.
  t.app.process->transport_factory = [] { return std::make_shared<CurlTransport>(); };
  env.backend.clear_scripts();
  env.backend.set_ws_mode(WsMode::Normal);
  env.backend.ws_drop_all();
  if (locked) set_locked(locked = false);
  Logs after;
  for (int s = 0; s < 600; ++s) {
    second(guard, scheduler);
    ++unlocked_seconds;
    after = logs();
    if (after.closed == queued && after.synced == queued && after.all_in_backend_once) break;
  }
  EXPECT_EQ(after.synced, queued) << "every log closed during the storm was uploaded";
  EXPECT_TRUE(after.all_in_backend_once) << "each exactly once:\n" << after.detail;

  // The child's time requests, one of them created while its answers were lost: each is one
  // request in the backend, and each pending one here is linked to its request there.
  for (int s = 0; s < 120 && !unsynced_pending_requests(t.db(), kChild)->empty(); ++s) {
    signal.raise(JOB_REQUESTS);
    second(guard, scheduler);
  }
  EXPECT_TRUE(unsynced_pending_requests(t.db(), kChild)->empty());
  const Json cloud_requests = env.backend.table("time_requests");
  auto local_requests = t.db().lock()->query_one<int64_t>(
      "SELECT COUNT(*) FROM child_requests WHERE status <> 'cancelled'", sql::first_int64);
  EXPECT_EQ(static_cast<int64_t>(cloud_requests.size()), local_requests.value_or(-1));
  // The command too deep to read was taken once and recorded failed, never run; whatever report
  // of it got through says so.
  EXPECT_EQ(
      t.db().lock()->query_one<std::string>(
          "SELECT COALESCE(status, 'none') FROM executed_remote_commands WHERE id = ?1", sql::first_text, kDeepCommand),
      "failed");
  for (const auto& report : env.backend.requests_to("/rest/v1/rpc/device_mark_command_executed"))
    if (report.json.value("p_command_id", "") == kDeepCommand) {
      EXPECT_EQ(report.json.value("p_status", ""), "failed");
    }
  // Settings for a child that is not here wrote nothing for it.
  EXPECT_EQ(t.db().lock()->query_one<int64_t>("SELECT COUNT(*) FROM profile_settings WHERE profile_id = 'ghost'",
                                              sql::first_int64),
            0);

  // Counting went on through all of it: the day's minutes are the unlocked time, give or take the
  // ticks at which locks cut the logs.
  auto used = used_minutes_for_day(t.db(), *clock, kChild, timefmt::local_date(clock->wall()));
  ASSERT_TRUE(used);
  const double tolerance = (minutes / 5 + 2) * 2 / 60.0;  // a tick at each lock and unlock
  EXPECT_NEAR(*used, unlocked_seconds / 60.0, tolerance);

  // The doorbell joins again and its rings reach a pass.
  ASSERT_TRUE(env.backend.wait_ws_joined(1, 10s)) << "the doorbell joins again";
  {
    std::unique_lock lock(mu);
    rang = 0;
  }
  env.backend.ring("requests");
  {
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, 10s, [&] { return (rang & JOB_REQUESTS) != 0; }))
        << "a ring after the storm is heard";
  }
  uint32_t ran = 0;
  scheduler.set_pass_observer([&](uint32_t bits) { ran |= bits; });
  next_pass = clock->monotonic();
  second(guard, scheduler);
  EXPECT_NE(ran & JOB_REQUESTS, 0u) << "the scheduler runs the rung job";
  doorbell.stop();

#if !HOLVANTA_ASAN
  // Under AddressSanitizer freed memory is held in quarantine, so resident size says nothing there.
  const size_t rss_after = resident_bytes();
  EXPECT_LT(rss_after, rss_before + (24u << 20)) << "resident memory stays flat: " << rss_before << " -> " << rss_after;
#else
  (void)rss_before;
#endif
}

// What a reply may put into an error text or a log line: a few hundred bytes of it at most, and
// never the device's credentials, however large the reply or whatever it quotes back.
TEST(HostileReplies, ErrorTextsAndLogLinesKeepAFewHundredBytesOfAReplyAndNoCredential) {
  const std::string token = "6f1c2a9e-5b7d-4e3a-9c81-0d2f4b6a8e17";
  const std::string code = "KQ7XW2PL";
  const std::string key = testing::kFakeAnonKey;
  struct Case {
    const char* name;
    RouteScript reply;
    std::vector<std::string> only;  // the routes that answer so (all when empty)
  };
  const Case cases[] = {
      {"a 15 MB error body", {.status = 503, .body = std::string(15u << 20, 'x')}, {"/rest/v1/rpc/device_get_config"}},
      {"a 1.9 MB error body",
       {.status = 503, .body = std::string(1900u << 10, 'x')},
       {"/rest/v1/rpc/device_get_config", "/rest/v1/usage_logs", "/rest/v1/rpc/device_upsert_daily_state"}},
      {"a 400 that quotes the credentials",
       {.status = 400,
        .body = R"({"code":"22P02","message":"invalid input syntax for type uuid: \")" + token + R"(\" key )" + key +
                " code " + code + "\n[Sync] forged line\"}"}},
      {"a refusal that quotes them",
       {.status = 200,
        .body = R"({"success":false,"error":"device )" + token + " key " + key + " code " + code +
                std::string(4096, '!') + R"("})"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BackendFixture env;
    auto clock = std::make_shared<FakeClock>(*timefmt::parse_rfc3339("2026-03-14T09:00:00Z"));
    TestApp t{clock};
    env.attach(t.app);
    t.pair_with(env.backend, token, kChild);
    ASSERT_TRUE(upsert_profile(t.db(), kChild, "Ada", std::nullopt));
    t.app.state->active_profile_id->set(std::string(kChild));
    auto log = insert_usage_log(t.db(), kChild, "2026-03-14", "2026-03-14T08:00:00+00:00");
    ASSERT_TRUE(log && end_usage_log(t.db(), *log, "2026-03-14T08:30:00+00:00", 30.0));
    for (const auto& path : routes())
      if (c.only.empty() || std::find(c.only.begin(), c.only.end(), path) != c.only.end())
        env.backend.script(path, c.reply);

    // Each step's error text reaches the log: "[Scheduler] Config pull failed: {}" and the like.
    testing::LogCapture logs;
    SyncScheduler scheduler(sync_context(t.app), compose_sync_steps(t.app), t.app.process->sync_signal);
    EXPECT_EQ(scheduler.tick().bits, JOB_ALL);
    const auto texts = logs.messages();
    EXPECT_GT(texts.size(), 5u);
    for (const auto& text : texts) {
      EXPECT_LE(text.size(), 600u) << text.substr(0, 200);
      for (const auto& secret : {token, key}) EXPECT_EQ(text.find(secret), std::string::npos) << text;
      EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }

    if (!c.only.empty()) continue;
    // Pairing sends the code and a new token of its own; the reply may quote either.
    env.backend.script("/rest/v1/rpc/register_device_with_code", c.reply);
    auto paired = pair_with_family(*t.app.state, *clock, env.transport(), {code, env.backend.url(), key});
    ASSERT_TRUE(paired);
    EXPECT_FALSE(paired->success);
    const std::string refusal = paired->error.value_or("");
    const auto sent = env.backend.requests_to("/rest/v1/rpc/register_device_with_code");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_LE(refusal.size(), 600u);
    for (const auto& secret : {sent[0].json.value("p_device_token", std::string("?")), key, code})
      EXPECT_EQ(refusal.find(secret), std::string::npos) << refusal;
  }
}

}  // namespace
}  // namespace holvanta
