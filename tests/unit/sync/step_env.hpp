// One paired device against the fake backend, with a real store and a clock that moves only when
// the test moves it: what the sync-step tests run against.
#pragma once

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

#include "fake_backend/backend_fixture.hpp"
#include "store/profiles.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "sync/sync_service.hpp"
#include "util/log.hpp"

namespace holvanta::testing {

inline WallTime at_utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
  using namespace std::chrono;
  return sys_days{year{y} / month{mo} / day{d}} + hours(h) + minutes(mi) + seconds(s);
}

struct StepEnv {
  explicit StepEnv(const std::string& child_id = "child-1", std::string_view zone = AppBuilder::kDefaultTimeZone)
      : t(AppBuilder().clock(clock).time_zone(std::string(zone)).transport(env.factory)), child(child_id) {
    device_id = t.pair_with(env.backend, "tok", child_id);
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
  TestApp t;
  std::string child;
  std::string device_id;
  std::unique_ptr<SyncService> service;
};

}  // namespace holvanta::testing
