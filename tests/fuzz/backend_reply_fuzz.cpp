// Every reader of the backend's replies, fed whatever a broken or hostile backend could answer:
// no crash, no exception past the step, and nothing queued is lost while the backend accepts
// nothing (no 2xx reply): queued usage logs and unsent messages stay queued.
//
// Input: one byte picks the step (a slot of the product's step set, or a cloud call of a command); then each request
// the step makes takes the next reply from the input (a status byte, a two-byte length, that many body bytes); past the
// end every request fails as a dropped connection would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "app/sync_steps.hpp"
#include "core/handle.hpp"
#include "family/message_sync.hpp"
#include "family/pairing.hpp"
#include "fuzz_input.hpp"
#include "fuzz_store.hpp"
#include "monitor/activity_monitor.hpp"
#include "platform/fake/fake_platform.hpp"
#include "shell/headless/headless_shell.hpp"
#include "store/app_state.hpp"
#include "support/temp_dir.hpp"
#include "sync/activity_upload.hpp"
#include "sync/cloud_calls.hpp"
#include "sync/sync_service.hpp"
#include "sync/sync_steps.hpp"
#include "sync/time_requests_cloud.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/timefmt.hpp"

using namespace holvanta;

namespace {

// Answers each request with the next scripted reply.
class ScriptedTransport final : public Transport {
 public:
  void script(std::deque<HttpResponse> replies) {
    std::lock_guard lock(mu_);
    replies_ = std::move(replies);
    any_2xx_ = false;
    for (const auto& r : replies_) any_2xx_ = any_2xx_ || is_2xx(r.status);
  }
  bool any_2xx() const {
    std::lock_guard lock(mu_);
    return any_2xx_;
  }
  Result<HttpResponse> send(const HttpRequest&) override {
    std::lock_guard lock(mu_);
    if (replies_.empty()) return fail("Connection reset by peer", ErrorKind::Network, 56);
    HttpResponse r = std::move(replies_.front());
    replies_.pop_front();
    return r;
  }

 private:
  mutable std::mutex mu_;
  std::deque<HttpResponse> replies_;  // guarded by mu_
  bool any_2xx_ = false;              // guarded by mu_
};

long status_from(uint8_t b) {
  static const long statuses[] = {200, 200, 200, 201, 204, 206, 299, 300, 400, 401, 404, 409, 429, 500, 503, 0};
  return statuses[b % std::size(statuses)];
}

struct World {
  World() {
    log::set_hook([](log::Level, std::string_view, std::string_view) {});
    auto platform = std::make_shared<FakePlatform>();
    platform->set([&](FakePlatform::Answers& a) {
      a.home = dir.path() / "home";
      a.data_dir = dir.path() / "data";
      a.log_dir = dir.path() / "logs";
    });
    auto db = open_database(dir.path() / "data");
    if (!db) std::abort();
    app.shell = std::make_shared<HeadlessShell>();
    app.platform = platform;
    app.clock = clock;
    app.runtime = Runtime::inline_for_tests();
    app.sleep_for = [](std::chrono::nanoseconds) {};
    app.state = std::make_shared<AppState>(*db);
    app.monitor = std::make_shared<ActivityMonitor>(clock);
    app.process->transport_factory = [t = transport] { return t; };
    fuzz::seed_store(db_());
  }
  Database& db_() { return *app.state->db; }

  // Usage logs not yet uploaded, and child messages neither sent nor given up on.
  int64_t queued() {
    auto hold = db_().lock();
    auto n = hold->query_one<int64_t>(
        "SELECT (SELECT COUNT(*) FROM usage_logs WHERE synced = 0) + "
        "(SELECT COUNT(*) FROM messages WHERE sender = 'child' AND synced = 0 AND error IS NULL)",
        sql::first_int64);
    if (!n) std::abort();
    return *n;
  }

  testing::TempDir dir{"holvanta-reply-fuzz"};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(*timefmt::parse_rfc3339("2025-06-15T12:00:00Z"));
  std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
  AppHandle app;
  int runs = 0;
};

void run_step(World& w, uint8_t which, const SyncService& service) {
  // The product's own step set, as the scheduler and the sync commands run it.
  static const SyncSteps steps = compose_sync_steps(w.app);
  Database& db = w.db_();
  const Clock& clock = *w.clock;
  const std::string child = fuzz::kChild;
  const ProfileId profile = child;
  auto run = [&](const auto& slot, auto&&... args) {
    if (slot) (void)slot(service, args...);
  };
  switch (which % 26) {
    case 0: run(steps.pull_config, profile); break;
    case 1: run(steps.pull_settings, profile); break;
    case 2: run(steps.push_profiles); break;
    case 3: run(steps.pull_weekly_schedule, child); break;
    case 4: run(steps.retry_unsynced_time_requests, child); break;
    case 5: run(steps.apply_approved_requests, child); break;
    case 6: run(steps.refresh_pending_requests, child); break;
    case 7: run(steps.run_remote_commands); break;
    case 8: run(steps.pull_restrictions); break;
    case 9: run(steps.sync_daily_state, child); break;
    case 10: run(steps.send_heartbeat); break;
    case 11: run(steps.cleanup_time_requests_daily); break;
    case 12: run(steps.flush_activity_events); break;
    case 13: run(steps.upload_site_visits); break;
    case 14: run(steps.push_usage_logs, child); break;
    case 15: run(steps.report_active_app); break;
    case 16: run(steps.push_running_apps); break;
    case 17: run(steps.report_os_account, profile); break;
    case 18: run(steps.auto_push_installed_apps); break;
    case 19: (void)sync_messages(service.client, db, clock, child); break;
    case 20: (void)create_time_request(service, child, 15, std::string("please")); break;
    case 21: (void)fetch_time_requests(service.client, {"r1", "r2"}); break;
    case 22:
      (void)set_parent_pin_in_cloud(service.client, "123456", std::string("q"), std::string("a"),
                                    PinProof{PinProof::Kind::CurrentPin, "654321"});
      break;
    case 23: (void)get_child_usage_in_cloud(service.client, child, "2025-06-01", "2025-06-15"); break;
    case 24: {
      PairingRequest request{"ABC123", "http://127.0.0.1:9", "anon-key"};
      (void)pair_with_family(*w.app.state, clock, w.transport, request);
      // Pairing may replace the registration; the next input starts from the seeded one again.
      FakeClock c;
      (void)save_device_registration(db, c, "device-1", "device-token", std::string(child), "family-1");
      break;
    }
    default: {
      Json events = Json::array({Json{{"app_display_name", "Editor"},
                                      {"app_id", "mac:bundle:editor"},
                                      {"child_id", child},
                                      {"duration_seconds", 60},
                                      {"ended_at", "2025-06-15T11:01:00Z"},
                                      {"started_at", "2025-06-15T11:00:00Z"}}});
      (void)insert_activity_events(service, events);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  fuzz::Input in(data, size);
  const uint8_t which = in.byte();

  std::deque<HttpResponse> replies;
  while (!in.empty() && replies.size() < 16) {
    HttpResponse r;
    r.status = status_from(in.byte());
    const size_t len = (static_cast<size_t>(in.byte()) << 8) | in.byte();
    const std::string_view rest = in.rest();
    r.body = std::string(rest.substr(0, len));
    // What the reply did not use is the next reply's.
    in = fuzz::Input(reinterpret_cast<const uint8_t*>(rest.data()) + r.body.size(), rest.size() - r.body.size());
    replies.push_back(std::move(r));
  }
  world.transport->script(std::move(replies));

  {
    auto hold = world.db_().lock();
    if (!hold->exec_script("DELETE FROM usage_logs; DELETE FROM messages;")) std::abort();
  }
  fuzz::queue_uploads(world.db_(), ++world.runs);
  const int64_t queued_before = world.queued();

  auto service = sync_service_from_config(world.db_(), world.transport);
  if (!service) std::abort();
  run_step(world, which, *service);
  world.app.runtime->drain();

  if (!world.transport->any_2xx() && world.queued() < queued_before) std::abort();  // lost while refused
  return 0;
}
