// A whole application around the core for tests: a real store in a temporary directory, a
// HeadlessShell with a hidden "main" window, a FakePlatform, a FakeClock, an inline runtime, a
// recorder of the delays tasks wait out, and a capture of every log line.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "support/temp_dir.hpp"
#include "core/handle.hpp"
#include "platform/fake/fake_platform.hpp"
#include "shell/headless/headless_shell.hpp"
#include "store/app_state.hpp"
#include "store/database.hpp"
#include "support/tz.hpp"
#include "util/clock.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/timefmt.hpp"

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

struct LogLine {
  log::Level level;
  std::string target;
  std::string message;
};

class AppFixture : public ::testing::Test {
 protected:
  AppFixture() {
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
    app.shell = shell;
    app.platform = platform;
    app.clock = clock;
    app.runtime = Runtime::inline_for_tests();
    app.sleep_for = [delays = delays](std::chrono::nanoseconds d) { delays->sleep(d); };
    log::set_hook([this](log::Level level, std::string_view target, std::string_view message) {
      std::lock_guard lock(log_mu);
      lines.push_back({level, std::string(target), std::string(message)});
    });
  }

  ~AppFixture() override {
    log::set_hook(nullptr);
    // The fallback-show thread of start-up stays parked in its ten-second wait until the process ends.
  }

  // Opens the store and registers AppState, as start-up would.
  void open_state() {
    auto db = open_database(dir / "data");
    ASSERT_TRUE(db) << db.error().message;
    app.state = std::make_shared<AppState>(*db);
  }

  Database& db() { return *app.state->db; }

  void exec(const std::string& sql) {
    auto hold = db().lock();
    auto r = hold->exec_script(sql);
    ASSERT_TRUE(r) << r.error().message << "\n" << sql;
  }

  bool logged(std::string_view message) {
    std::lock_guard lock(log_mu);
    for (const auto& l : lines) {
      if (l.message == message) return true;
    }
    return false;
  }
  std::vector<std::string> messages_containing(std::string_view part) {
    std::lock_guard lock(log_mu);
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (l.message.find(part) != std::string::npos) out.push_back(l.message);
    }
    return out;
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
    ASSERT_TRUE(hold->execute("UPDATE settings SET pin_hash = '$2b$12$abcdefghijklmnopqrstuuQ0aQ0aQ0aQ0aQ0aQ0aQ0aQ0aQ0aQ0a' WHERE id = 1"));
  }
  void set_hidden_mode(bool hidden, bool onboarding) {
    auto hold = db().lock();
    ASSERT_TRUE(hold->execute("UPDATE settings SET hidden_mode = ?1, onboarding_completed = ?2 WHERE id = 1",
                              hidden ? 1 : 0, onboarding ? 1 : 0));
  }
  void open_parent_session() {
    app.state->parent_auth->with(
        [&](ParentAuth& a) { a.session_until = clock->monotonic() + std::chrono::hours(1); });
  }

  ScopedTz tz{"UTC"};
  testing::TempDir tmp{"holvanta-app"};
  const std::filesystem::path dir = tmp.path();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(*timefmt::parse_rfc3339("2025-06-15T12:00:00Z"));
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  std::shared_ptr<HeadlessShell> shell = std::make_shared<HeadlessShell>();
  std::shared_ptr<DelayRecorder> delays = std::make_shared<DelayRecorder>();
  AppHandle app;
  std::mutex log_mu;
  std::vector<LogLine> lines;  // guarded by log_mu
};

}  // namespace holvanta::testing
