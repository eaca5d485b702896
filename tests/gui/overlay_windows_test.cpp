// The idle indicator and the eye-break reminder on the real window (GtkShell under the display of
// `make test`): each opens as its own window, the indicator closes after its resume hook and the
// reminder after its twenty-three seconds, and neither opens while overlay mode is on. The delays
// are the application's own waits, held by the test until it has seen the window, then released.
//
//   holvanta_overlay_windows_test
#include <chrono>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "app/watchers.hpp"
#include "config/assets.hpp"
#include "core/main_thread.hpp"
#include "process_support.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "store/app_state.hpp"
#include "support/test_app.hpp"
#include "temp_home.hpp"
#include "util/paths.hpp"
#include "x11_support.hpp"

namespace holvanta {
const AssetTable& gui_fixture_assets();
}

using namespace holvanta;
using namespace holvanta::guitest;
using namespace std::chrono_literals;

namespace {

// The application's fixed waits: each is recorded and lasts until the test releases it.
class HeldWaits {
 public:
  void wait(std::chrono::nanoseconds d) {
    std::unique_lock lock(mu_);
    asked_.push_back(d);
    cv_.notify_all();
    cv_.wait(lock, [&] { return through_ || released_ >= asked_.size(); });
  }
  size_t count() {
    std::lock_guard lock(mu_);
    return asked_.size();
  }
  // From now on every wait returns at once: a window that should not have opened cannot hang the test.
  void let_through() {
    std::lock_guard lock(mu_);
    through_ = true;
    cv_.notify_all();
  }
  bool asked(std::chrono::nanoseconds d, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return !asked_.empty() && asked_.back() == d; });
  }
  void release() {
    std::lock_guard lock(mu_);
    released_ = asked_.size();
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::chrono::nanoseconds> asked_;  // guarded by mu_
  size_t released_ = 0;                          // guarded by mu_
  bool through_ = false;                         // guarded by mu_
};

}  // namespace

int main() {
  Checks check;
  TempHome temp;
  DisplayWatch display;
  if (!came_up(display)) return 1;
  testing::TestApp t(testing::AppBuilder().runtime(testing::AppBuilder::RuntimeKind::Threads).keep_time_zone());
  auto options = default_gtk_shell_options(paths::process_env());
  if (!options) {
    std::cout << "FAIL no shell options: " << options.error().message << std::endl;
    return 1;
  }
  options->assets = &gui_fixture_assets();
  auto shell = make_gtk_shell(*options);
  AppHandle app = t.app;
  app.shell = shell;
  HeldWaits waits;
  app.sleep_for = [&](std::chrono::nanoseconds d) { waits.wait(d); };

  std::thread scenario;
  const int code = shell->run([&]() -> Status {
    scenario = std::thread([&] {
      show_idle_indicator(app);
      check(display.wait_until([&] { return display.mapped("idle-indicator") == true; }, kStepDeadline),
            "the idle indicator opens as a window of its own");
      resume_idle_indicator(app);
      check(waits.asked(1500ms, kStepDeadline), "its resume hook runs and it closes 1.5 s later");
      waits.release();
      check(display.wait_until([&] { return !display.mapped("idle-indicator").has_value(); }, kStepDeadline),
            "the idle indicator is gone");

      std::thread reminder([&] { show_eye_break(app); });
      check(display.wait_until([&] { return display.mapped("eye-break") == true; }, kStepDeadline),
            "the eye-break reminder opens as a window of its own");
      check(waits.asked(23s, kStepDeadline), "it stays twenty-three seconds");
      waits.release();
      reminder.join();
      check(display.wait_until([&] { return !display.mapped("eye-break").has_value(); }, kStepDeadline),
            "the eye-break reminder is gone");

      app.state->overlay_mode->set(true);
      waits.let_through();
      const size_t asked = waits.count();
      show_eye_break(app);
      show_idle_indicator(app);
      auto open = on_main(
          app, [&]() -> Result<bool> { return shell->has_window("eye-break") || shell->has_window("idle-indicator"); });
      check(open && !*open && waits.count() == asked, "while overlay mode is on neither opens");
      shell->post([shell] { shell->exit(0); });
    });
    return {};
  });
  if (scenario.joinable()) scenario.join();
  check(code == 0, "the shell ends");
  return check.finish();
}
