// One paired device against the fake backend, with a real store and a clock that moves only when
// the test moves it: what the sync-step tests run against.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "fake_backend/backend_fixture.hpp"
#include "fake_backend/test_app.hpp"
#include "store/profiles.hpp"
#include "sync/sync_service.hpp"
#include "util/log.hpp"

namespace holvanta::testing {

inline WallTime at_utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
  using namespace std::chrono;
  return sys_days{year{y} / month{mo} / day{d}} + hours(h) + minutes(mi) + seconds(s);
}

struct StepEnv {
  explicit StepEnv(const std::string& child = "child-1") : child(child) {
    env.attach(t.app);
    device_id = t.pair_with(env.backend, "tok", child);
    if (!upsert_profile(t.db(), child, "Ada", std::nullopt)) throw std::runtime_error("profile");
    env.backend.add_profile("family-1", child, "Ada");
    auto s = sync_service_from_config(t.db(), env.transport());
    if (!s) throw std::runtime_error("service");
    service = std::make_unique<SyncService>(std::move(*s));
  }

  Database& db() { return t.db(); }
  size_t calls(const std::string& rpc) const { return env.backend.requests_to("/rest/v1/rpc/" + rpc).size(); }

  BackendFixture env;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(at_utc(2026, 3, 14, 9, 0));
  TestApp t{clock};
  std::string child;
  std::string device_id;
  std::unique_ptr<SyncService> service;
};

// Collects the log lines written while it lives.
struct LogCapture {
  LogCapture() {
    log::set_hook([this](log::Level, std::string_view, std::string_view m) { lines.emplace_back(m); });
  }
  ~LogCapture() { log::set_hook({}); }
  size_t count(std::string_view part) const {
    size_t n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;
};

}  // namespace holvanta::testing
