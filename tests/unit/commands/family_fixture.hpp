// The family and cloud commands as the web interface reaches them: a fresh store, the fake backend
// on 127.0.0.1 with short transport limits, and the dispatcher behind the headless shell.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/dispatcher.hpp"
#include "fake_backend/backend_fixture.hpp"
#include "store/profiles.hpp"
#include "support/log_capture.hpp"
#include "support/test_app.hpp"
#include "util/json.hpp"
#include "util/log.hpp"

namespace holvanta::testing {

class FamilyTest : public ::testing::Test {
 public:
  void SetUp() override {
    handle_ = std::make_shared<AppHandle>(t.app);
    t.shell->set_invoke_handler(make_invoke_handler(handle_));
  }
  void TearDown() override { t.shell->set_invoke_handler(nullptr); }

  // The reply as JSON text, or the error text.
  std::string call(const std::string& command, Json args = Json::object()) {
    auto out = t.shell->invoke(command, std::move(args));
    EXPECT_EQ(out->replies, 1) << command;
    return out->ok ? out->ok->dump() : out->err.value_or("<no reply>");
  }
  Json value(const std::string& command, Json args = Json::object()) {
    auto out = t.shell->invoke(command, std::move(args));
    EXPECT_TRUE(out->ok.has_value()) << command << ": " << out->err.value_or("");
    return out->ok.value_or(Json());
  }

  FakeClock& clock() { return static_cast<FakeClock&>(*t.app.clock); }
  Database& db() { return t.db(); }
  FakeBackend& backend() { return env.backend; }
  std::string rpc(const std::string& name) const { return "/rest/v1/rpc/" + name; }

  // A local child profile, logged in.
  void log_in(const std::string& id = "p-ada", const std::string& name = "Ada") {
    ASSERT_TRUE(upsert_profile(db(), id, name, std::nullopt));
    t.app.state->active_profile_id->set(id);
  }
  std::string pair(const std::optional<std::string>& profile = "p-ada") {
    return t.pair_with(env.backend, "device-token-1", profile);
  }
  void script(const std::string& name, int status, const Json& body, int times = -1) {
    RouteScript s;
    s.status = status;
    s.body = body.is_string() ? body.get<std::string>() : body.dump();
    s.times = times;
    env.backend.script(rpc(name), s);
  }
  std::vector<RecordedRequest> sent(const std::string& name) const { return env.backend.requests_to(rpc(name)); }

  BackendFixture env;
  TestApp t;

 private:
  std::shared_ptr<AppHandle> handle_;
};

}  // namespace holvanta::testing
