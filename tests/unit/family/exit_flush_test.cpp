#include <gtest/gtest.h>

#include <condition_variable>

#include "app/shutdown.hpp"
#include "monitor/activity_monitor.hpp"
#include "store/settings.hpp"
#include "unit/commands/family_fixture.hpp"
#include "util/json.hpp"

namespace holvanta::testing {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// Tells when the flush thread has ended, with a deadline.
class FlushDone {
 public:
  ExitFlushLimits limits(std::chrono::milliseconds wait, std::chrono::milliseconds step) {
    ExitFlushLimits l;
    l.wait = wait;
    l.step = step;
    l.finished = [this] {
      std::lock_guard lock(mu_);
      done_ = true;
      cv_.notify_all();
    };
    return l;
  }
  bool wait(std::chrono::milliseconds deadline) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, deadline, [&] { return done_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;  // guarded by mu_
};

class ExitFlush : public FamilyTest {
 protected:
  void queue_segment() {
    ActivitySegment s;
    s.profile_id = "p-ada";
    s.app_id = "mac:bundle:com.example.game";
    s.display_name = "Game";
    s.duration_seconds = 60;
    s.started_at = clock().wall() - 60s;
    s.ended_at = clock().wall();
    t.app.monitor->segments().push(s);
  }
  void hang(const std::string& name) {
    RouteScript s;
    s.hang = true;
    backend().script(rpc(name), s);
  }
  FlushDone done;
};

TEST_F(ExitFlush, UnpairedDeviceExitsRightAfterTheLocalStepsAndOnlyOnce) {
  log_in();
  LogCapture lines;
  on_app_exit(t.app, done.limits(5000ms, 2000ms));
  ASSERT_TRUE(done.wait(5000ms));
  EXPECT_TRUE(backend().requests().empty());
  EXPECT_FALSE(lines.has("[Shutdown] exit flush ran out of time"));

  // A second call (the quit command, then the event loop's exit) changes nothing.
  pair();
  on_app_exit(t.app, done.limits(5000ms, 2000ms));
  EXPECT_TRUE(backend().requests().empty());
}

TEST_F(ExitFlush, PairedDeviceSendsTheDayTheNoticeTheActivityAndTheOfflineMark) {
  pair("p-stored");  // no active profile: the paired one is pushed, the notice has no child name
  queue_segment();
  LogCapture lines;
  on_app_exit(t.app, done.limits(5000ms, 2000ms));
  ASSERT_TRUE(done.wait(5000ms));
  EXPECT_TRUE(lines.has("[Shutdown] Offline daily_state pushed"));
  EXPECT_EQ(lines.count_starting("[Shutdown] Activity flush: "), 1u);
  EXPECT_FALSE(lines.has("[Shutdown] exit flush ran out of time"));
  ASSERT_EQ(sent("device_upsert_daily_state").size(), 1u);
  EXPECT_EQ(sent("device_upsert_daily_state")[0].json["p_child_id"], "p-stored");
  ASSERT_EQ(backend().notifications().size(), 1u);
  EXPECT_EQ(backend().notifications()[0].type, "child_app_stopped");
  EXPECT_FALSE(backend().notifications()[0].params.contains("child_name"));
  EXPECT_EQ(sent("device_mark_offline").size(), 1u);
  EXPECT_TRUE(take_activity_events(*t.app.monitor).empty());
}

TEST_F(ExitFlush, HungBackendEndsWithinItsBoundAndKeepsTheUnsentActivity) {
  log_in();
  pair();
  queue_segment();
  for (const char* name : {"device_upsert_daily_state", "device_enqueue_notification", "device_insert_activity_events",
                           "device_mark_offline"})
    hang(name);
  ASSERT_TRUE(set_clean_exit(db(), 0));
  LogCapture lines;
  const auto started = Steady::now();
  on_app_exit(t.app, done.limits(600ms, 250ms));
  const auto waited = Steady::now() - started;
  EXPECT_GE(waited, 600ms);
  EXPECT_LT(waited, 600ms + 400ms);
  EXPECT_TRUE(lines.has("[Shutdown] exit flush ran out of time"));

  // Each step gives up after its own limit; the flush goes on to the next.
  ASSERT_TRUE(done.wait(5000ms));
  EXPECT_TRUE(lines.has("[Shutdown] push_daily_state timed out"));
  EXPECT_TRUE(lines.has("[Shutdown] Activity flush timed out"));
  EXPECT_EQ(sent("device_mark_offline").size(), 1u);
  EXPECT_EQ(take_activity_events(*t.app.monitor).size(), 1u);
  // The local steps happened whatever the network did.
  EXPECT_EQ(db().lock()->query_one<int64_t>("SELECT clean_exit FROM settings WHERE id = 1", sql::first_int64), 1);
}

TEST_F(ExitFlush, DroppedConnectionsAreErrorsNotTimeouts) {
  log_in();
  pair();
  RouteScript drop;
  drop.drop = true;
  backend().script(rpc("device_upsert_daily_state"), drop);
  LogCapture lines;
  on_app_exit(t.app, done.limits(5000ms, 2000ms));
  ASSERT_TRUE(done.wait(5000ms));
  EXPECT_EQ(lines.count_starting("[Shutdown] push_daily_state error: "), 1u);
  EXPECT_EQ(sent("device_mark_offline").size(), 1u);
}

}  // namespace
}  // namespace holvanta::testing
