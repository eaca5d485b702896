// One application for a test, whole as the running program's handle is once start-up has opened
// the store: a store in a temporary folder, a fake clock and the process's time zone, a
// HeadlessShell, a FakePlatform, a runtime, an activity monitor on the clock, and the backend
// transport.
//
// `AppBuilder` says how to build it; each part, left alone, takes the default written next to it
// below. The one part a test may leave out is the store, for the tests of start-up, which opens it. `TestApp` is what
// it builds and owns it all: the time zone is the builder's while the TestApp lives and the process's own again
// afterwards, and the temporary folder goes with it. A TestApp is used from the test's thread; the parts keep their own
// thread contracts. Building fails with an exception (a store that cannot be opened, a start time that does not parse),
// which ends the test that asked for it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/handle.hpp"
#include "core/process_state.hpp"
#include "monitor/activity_monitor.hpp"
#include "platform/fake/fake_platform.hpp"
#include "shell/headless/headless_shell.hpp"
#include "store/app_state.hpp"
#include "store/database_lock.hpp"  // tests arrange and check rows under the store's lock
#include "store/device_config.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "util/clock.hpp"
#include "util/runtime.hpp"

namespace holvanta::testing {

class AppBuilder {
 public:
  static constexpr std::string_view kDefaultTimeZone = "UTC";
  // The fake clock's own default moment, written out.
  static constexpr std::string_view kDefaultStart = "2025-12-18T00:00:00Z";

  enum class RuntimeKind { Inline, Threads };

  // The process's local time zone while the application lives (default kDefaultTimeZone).
  AppBuilder& time_zone(std::string tz) {
    time_zone_ = std::move(tz);
    return *this;
  }
  // Leaves the zone as the test set it before building.
  AppBuilder& keep_time_zone() {
    time_zone_.reset();
    return *this;
  }
  // The fake clock's first moment (default kDefaultStart).
  AppBuilder& start_at(std::string_view rfc3339) {
    start_ = std::string(rfc3339);
    return *this;
  }
  // A clock of the test's own instead of a fake one starting at `start_at`.
  AppBuilder& clock(std::shared_ptr<Clock> clock) {
    clock_ = std::move(clock);
    return *this;
  }
  // No store yet, as `run` hands the handle to start-up: start-up, or `TestApp::open_store`,
  // opens it (default: a fresh store in the temporary folder, with AppState registered).
  AppBuilder& without_store() {
    store_ = false;
    return *this;
  }
  // The store's folder below the temporary one (default: the temporary folder itself).
  AppBuilder& store_in(std::filesystem::path relative) {
    store_folder_ = std::move(relative);
    return *this;
  }
  // The factory every backend client of the application gets its transport from (default: the
  // process state's own).
  AppBuilder& transport(TransportFactory factory) {
    transport_ = std::move(factory);
    return *this;
  }
  // Default: inline, every task runs on the thread that starts it.
  AppBuilder& runtime(RuntimeKind kind) {
    runtime_ = kind;
    return *this;
  }
  AppBuilder& folder_prefix(std::string prefix) {
    prefix_ = std::move(prefix);
    return *this;
  }

 private:
  friend class TestApp;
  std::optional<std::string> time_zone_{std::string(kDefaultTimeZone)};
  std::string start_{kDefaultStart};
  std::shared_ptr<Clock> clock_;
  bool store_ = true;
  std::filesystem::path store_folder_;
  TransportFactory transport_;
  RuntimeKind runtime_ = RuntimeKind::Inline;
  std::string prefix_ = "holvanta-app";
};

class TestApp {
 public:
  explicit TestApp(const AppBuilder& parts = AppBuilder());
  // The shorthand most sync tests use: default parts around the test's clock.
  explicit TestApp(std::shared_ptr<Clock> with_clock, bool inline_runtime = true)
      : TestApp(AppBuilder()
                    .clock(std::move(with_clock))
                    .runtime(inline_runtime ? AppBuilder::RuntimeKind::Inline : AppBuilder::RuntimeKind::Threads)) {}

  ~TestApp();
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;

  // Opens (or creates) the store in `folder` and registers AppState, as start-up does.
  void open_store(const std::filesystem::path& folder);

  Database& db();

  // Stores a registered configuration for the fake backend (fake_backend/fake_backend.hpp) and
  // seeds the device there. A template, so that the builder needs neither the backend's headers
  // nor its library.
  template <class Backend>
  std::string pair_with(Backend& backend, const std::string& token = "device-token-1",
                        const std::optional<std::string>& profile = std::nullopt) {
    std::string id = backend.add_device(token);
    if (!save_supabase_credentials(db(), *app.clock, backend.url(), backend.anon_key()) ||
        !save_device_registration(db(), *app.clock, id, token, profile, "family-1"))
      throw std::runtime_error("could not store the registration");
    return id;
  }

  // What the application emitted under this event name, in order.
  std::vector<HeadlessShell::Emitted> events(const std::string& name) const;

  std::optional<ScopedTz> tz;  // first made, last gone
  TempDir tmp;
  const std::filesystem::path dir = tmp.path();
  std::shared_ptr<FakeClock> clock;  // null when the test brought a clock of another kind
  std::shared_ptr<HeadlessShell> shell;
  std::shared_ptr<FakePlatform> platform;
  AppHandle app;
};

}  // namespace holvanta::testing
