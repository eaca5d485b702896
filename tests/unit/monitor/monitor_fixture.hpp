// What the watcher tests run against: a real store in a temporary directory (time zone Istanbul,
// UTC+3 all year), a fake clock, a FakePlatform, the session flags and a recorder of the monitor's
// effects, with the store's one profile "Child" logged in.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/session_flags.hpp"
#include "monitor/monitor_effects.hpp"
#include "platform/fake/fake_platform.hpp"
#include "store/app_state.hpp"
#include "store/daily_state.hpp"
#include "store/usage_logs.hpp"
#include "support/log_capture.hpp"
#include "unit/store/store_fixture.hpp"
#include "util/json.hpp"
#include "util/log.hpp"

namespace holvanta::testing {

class RecordingEffects final : public MonitorEffects {
 public:
  void emit(const std::string& event, const Json& payload) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(event, payload);
  }
  void request_budget_push() override { count("budget-push"); }
  void show_idle_indicator() override { count("indicator-shown"); }
  void resume_idle_indicator() override { count("indicator-resumed"); }
  void show_eye_break() override { count("eye-break"); }
  void day_expired(const std::string& action) override { count("day-expired " + action); }
  void carry_out_expired_action(const std::string& action) override { count("expired-action " + action); }

  // The payloads of one event, in order.
  std::vector<Json> events(const std::string& name) const {
    std::lock_guard lock(mu_);
    std::vector<Json> out;
    for (const auto& [event, payload] : events_) {
      if (event == name) out.push_back(payload);
    }
    return out;
  }
  int calls(const std::string& name) const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const auto& c : calls_) n += c == name ? 1 : 0;
    return n;
  }
  void clear() {
    std::lock_guard lock(mu_);
    events_.clear();
    calls_.clear();
  }

 private:
  void count(std::string name) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(name));
  }
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, Json>> events_;  // guarded by mu_
  std::vector<std::string> calls_;                    // guarded by mu_
};

class MonitorTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    state_ = t_.app.state;
    state_->active_profile_id->set(child_);
  }

  std::string now_text() const { return timefmt::to_rfc3339_local(clock_.wall()); }
  std::string text_at(WallTime t) const { return timefmt::to_rfc3339_local(t); }

  // Today's timer started with a usage log open from now, as `start_timer` leaves them.
  void start_timer() {
    auto day = today_daily_state(db(), clock_, child_);
    ASSERT_TRUE(day) << day.error().message;
    day->is_active = true;
    ASSERT_TRUE(save_daily_state(db(), child_, *day));
    ASSERT_TRUE(insert_usage_log(db(), clock_, child_, day->date, now_text()));
  }

  int64_t open_logs() { return count("SELECT COUNT(*) FROM usage_logs WHERE end_time IS NULL"); }
  // Start and end of each closed usage log, oldest first, as "start..end".
  std::vector<std::string> closed_logs() {
    auto hold = db().lock();
    std::vector<std::string> out;
    auto stmt =
        hold->prepare_bound("SELECT start_time, end_time FROM usage_logs WHERE end_time IS NOT NULL ORDER BY id");
    EXPECT_TRUE(stmt);
    if (!stmt) return out;
    while (auto row = stmt->step()) {
      if (!*row) break;
      out.push_back(*stmt->text(0) + ".." + *stmt->text(1));
    }
    return out;
  }
  std::optional<std::string> open_log_start() {
    return text(
        "SELECT COALESCE((SELECT start_time FROM usage_logs WHERE end_time IS NULL ORDER BY id DESC LIMIT 1), NULL)");
  }

  // A store failure while the trigger stands: every write of `table` (UPDATE or INSERT) aborts.
  void fail_writes(const std::string& table, const std::string& op) {
    exec("CREATE TRIGGER injected_failure BEFORE " + op + " ON " + table +
         " BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  }
  void heal() { exec("DROP TRIGGER injected_failure"); }

  std::shared_ptr<AppState> state_;
  FakePlatform platform_;
  SessionFlags flags_;
  RecordingEffects effects_;
  LogCapture log_;
};

}  // namespace holvanta::testing
