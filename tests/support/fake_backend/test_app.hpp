// An application handle for sync tests: a fresh store in a temporary folder, a headless shell that
// records emitted events, a clock, a runtime (inline unless asked otherwise) and an activity monitor.
#pragma once

#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

#include <fmt/core.h>

#include "support/temp_dir.hpp"
#include "core/handle.hpp"
#include "monitor/activity_monitor.hpp"
#include "shell/headless/headless_shell.hpp"
#include "store/app_state.hpp"
#include "store/database.hpp"
#include "store/device_config.hpp"
#include "util/clock.hpp"
#include "util/runtime.hpp"

namespace holvanta::testing {

struct TestApp {
  explicit TestApp(std::shared_ptr<Clock> clock = std::make_shared<FakeClock>(), bool inline_runtime = true) {
    auto db = open_database(dir);
    if (!db) throw std::runtime_error(db.error().message);
    shell = std::make_shared<HeadlessShell>();
    app.shell = shell;
    app.clock = std::move(clock);
    app.runtime = inline_runtime ? Runtime::inline_for_tests() : std::make_shared<Runtime>(2, 1);
    app.state = std::make_shared<AppState>(*db);
    app.monitor = std::make_shared<ActivityMonitor>();
  }
  ~TestApp() {
    if (app.runtime) app.runtime->shutdown();
    app = {};
  }

  Database& db() { return *app.state->db; }

  // Stores a registered configuration for the fake backend and seeds the device there.
  std::string pair_with(class FakeBackend& backend, const std::string& token = "device-token-1",
                        const std::optional<std::string>& profile = std::nullopt);

  std::vector<HeadlessShell::Emitted> events(const std::string& name) const {
    std::vector<HeadlessShell::Emitted> out;
    for (auto& e : shell->emitted())
      if (e.event == name) out.push_back(e);
    return out;
  }

  TempDir tmp{"holvanta-sync"};
  const std::filesystem::path dir = tmp.path();
  std::shared_ptr<HeadlessShell> shell;
  AppHandle app;
};

}  // namespace holvanta::testing

#include "fake_backend/fake_backend.hpp"

namespace holvanta::testing {

inline std::string TestApp::pair_with(FakeBackend& backend, const std::string& token,
                                      const std::optional<std::string>& profile) {
  std::string id = backend.add_device(token);
  if (!save_supabase_credentials(db(), *app.clock, backend.url(), backend.anon_key()) ||
      !save_device_registration(db(), *app.clock, id, token, profile, "family-1"))
    throw std::runtime_error("could not store the registration");
  return id;
}

}  // namespace holvanta::testing
