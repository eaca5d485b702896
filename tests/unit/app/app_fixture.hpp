// A whole application around the core for tests (time zone UTC, 2025-06-15 12:00): the store
// opened as start-up would in the platform's data folder, a HeadlessShell with a hidden "main"
// window, a FakePlatform, a FakeClock, an inline runtime, an activity monitor, a recorder of the
// delays tasks wait out, and a capture of every log line. The tests of start-up itself take the
// handle as `run` hands it over, without the store (`StoreLeftToSetup`).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "support/log_capture.hpp"
#include "support/test_app.hpp"

namespace holvanta::testing {

// Records every delay; a delay of `gate_from` or longer never ends (the fallback-show thread that
// start-up starts stays parked, so it cannot act while the test looks or after it).
class DelayRecorder {
 public:
  void sleep(std::chrono::nanoseconds d) {
    std::unique_lock lock(mu_);
    delays_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
    cv_.notify_all();
    if (d >= gate_from_) cv_.wait(lock, [] { return false; });
  }
  std::vector<std::chrono::milliseconds> delays() const {
    std::lock_guard lock(mu_);
    return delays_;
  }
  // Waits (bounded) until a delay of `d` has been asked for.
  bool wait_for_delay(std::chrono::milliseconds d) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(5),
                        [&] { return std::find(delays_.begin(), delays_.end(), d) != delays_.end(); });
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::chrono::milliseconds> delays_;  // guarded by mu_
  std::chrono::nanoseconds gate_from_ = std::chrono::seconds(10);
};

class AppFixture : public ::testing::Test {
 protected:
  struct StoreLeftToSetup {};
  AppFixture() : AppFixture(parts().store_in("data")) {}
  explicit AppFixture(StoreLeftToSetup) : AppFixture(parts().without_store()) {}
  explicit AppFixture(AppBuilder builder) : t(builder) {
    platform->set([&](FakePlatform::Answers& a) {
      a.home = dir / "home";
      a.data_dir = dir / "data";
      a.log_dir = dir / "logs";
      a.boot_time = clock->wall() - std::chrono::hours(1);
    });
    WindowSpec main;
    main.label = "main";
    main.url = "index.html";
    shell->add_window(main, false);
    shell->set_monitors({MonitorInfo{"main-display", 0, 0, 2880, 1800, 2.0}}, 0);
    app.sleep_for = [delays = delays](std::chrono::nanoseconds d) { delays->sleep(d); };
  }

  // Opens the store and registers AppState, as start-up would.
  void open_state() { t.open_store(dir / "data"); }

  Database& db() { return *app.state->db; }

  void exec(const std::string& sql) {
    auto hold = db().lock();
    auto r = hold->exec_script(sql);
    ASSERT_TRUE(r) << r.error().message << "\n" << sql;
  }

  std::vector<std::string> window_calls(const std::string& label) {
    std::vector<std::string> out;
    for (const auto& c : shell->calls()) {
      auto sp = c.find(' ');
      if (sp == std::string::npos) continue;
      std::string rest = c.substr(sp + 1);
      // "<op> <label>" or "<op> <on|off> <label>"
      if (rest == label || (rest.size() > label.size() && rest.ends_with(" " + label))) out.push_back(c);
    }
    return out;
  }

  void set_pin() {
    auto hold = db().lock();
    ASSERT_TRUE(hold->execute(
        "UPDATE settings SET pin_hash = '$2b$12$abcdefghijklmnopqrstuuQ0aQ0aQ0aQ0aQ0aQ0aQ0aQ0aQ0aQ0a' WHERE id = 1"));
  }
  void set_hidden_mode(bool hidden, bool onboarding) {
    auto hold = db().lock();
    ASSERT_TRUE(hold->execute("UPDATE settings SET hidden_mode = ?1, onboarding_completed = ?2 WHERE id = 1",
                              hidden ? 1 : 0, onboarding ? 1 : 0));
  }
  void open_parent_session() {
    app.state->parent_auth->with([&](ParentAuth& a) { a.session_until = clock->monotonic() + std::chrono::hours(1); });
  }

  static AppBuilder parts() {
    return AppBuilder().time_zone("UTC").start_at("2025-06-15T12:00:00Z").folder_prefix("holvanta-app");
  }

  TestApp t;
  const std::filesystem::path dir = t.dir;
  std::shared_ptr<FakeClock> clock = t.clock;
  std::shared_ptr<FakePlatform> platform = t.platform;
  std::shared_ptr<HeadlessShell> shell = t.shell;
  // The fallback-show thread of start-up stays parked in its ten-second wait until the process ends.
  std::shared_ptr<DelayRecorder> delays = std::make_shared<DelayRecorder>();
  AppHandle& app = t.app;
  LogCapture logs;
};

}  // namespace holvanta::testing
