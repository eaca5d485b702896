// A store in a temporary directory, a fake clock (time zone Istanbul, Monday 2025-03-10 10:00),
// HeadlessShell, FakePlatform, an inline runtime and a recording backend transport: what the
// command bodies of this area run against in tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store/store.hpp"
#include "support/at.hpp"
#include "support/test_app.hpp"
#include "sync/transport.hpp"
#include "util/clock.hpp"
#include "util/ids.hpp"
#include "util/json.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/timefmt.hpp"

namespace holvanta::testing {

// Answers every request from a script keyed by the RPC or table name; records what was sent.
class RecordingTransport final : public Transport {
 public:
  struct Sent {
    std::string name;  // the last path segment: the RPC or table name
    std::string url;
    nlohmann::json body;  // a wire body's key order is not part of its contract: compared as a sorted map
  };

  Result<HttpResponse> send(const HttpRequest& req) override {
    std::lock_guard lock(mu_);
    std::string name = req.url.substr(req.url.rfind('/') + 1);
    name = name.substr(0, name.find('?'));
    sent_.push_back({name, req.url, req.body.empty() ? Json() : Json::parse(req.body, nullptr, false)});
    auto it = replies_.find(name);
    if (it == replies_.end()) return HttpResponse{200, "{\"success\":true}", {}};
    if (!it->second) return fail("connection refused", ErrorKind::Network);
    return *it->second;
  }

  // A fixed reply for a name; nullopt: the connection is refused.
  void reply(const std::string& name, std::optional<HttpResponse> response) {
    std::lock_guard lock(mu_);
    replies_[name] = std::move(response);
  }
  std::vector<Sent> sent() const {
    std::lock_guard lock(mu_);
    return sent_;
  }
  std::vector<Sent> sent(const std::string& name) const {
    std::vector<Sent> out;
    for (const auto& s : sent()) {
      if (s.name == name) out.push_back(s);
    }
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::vector<Sent> sent_;                                      // guarded by mu_
  std::map<std::string, std::optional<HttpResponse>> replies_;  // guarded by mu_
};

class CommandsTest : public ::testing::Test {
 public:
  void SetUp() override {
    auto profiles = list_profiles(*db_);
    ASSERT_TRUE(profiles && profiles->size() == 1);
    child_ = profiles->front().id;  // the profile every new store starts with
  }

  Database& db() { return *db_; }
  void login(const std::string& id) { state_->active_profile_id->set(id); }
  std::string add_profile(const std::string& id, const std::string& name) {
    EXPECT_TRUE(upsert_profile(db(), id, name, std::nullopt).has_value());
    return id;
  }
  // A PIN hash at a low cost keeps the tests fast; the cost travels inside the hash.
  void store_pin(const std::string& pin) {
    auto hash = bcrypt_hash(pin, 4);
    ASSERT_TRUE(hash.has_value());
    ASSERT_TRUE(save_pin_hash(db(), *hash).has_value());
  }
  void open_parent_session() {
    state_->parent_auth->with([&](ParentAuth& a) { a.session_until = clock_->monotonic() + std::chrono::hours(1); });
  }
  void pair(bool with_token = true) {
    ASSERT_TRUE(save_supabase_credentials(db(), *clock_, "https://backend.test", "anon").has_value());
    ASSERT_TRUE(save_device_registration(db(), *clock_, "device-1", with_token ? "token-1" : "", child_, "family-1")
                    .has_value());
    if (!with_token) {
      ASSERT_TRUE(db().lock()->execute("UPDATE device_config SET device_token = NULL").has_value());
    }
  }
  // A closed usage log of `minutes` for `profile` on `date`.
  void add_closed_log(const std::string& profile, const std::string& date, double minutes) {
    ASSERT_TRUE(db().lock()
                    ->execute("INSERT INTO usage_logs (profile_id, date, start_time, end_time, duration_minutes) "
                              "VALUES (?1, ?2, ?3, ?3, ?4)",
                              profile, date, date + "T08:00:00+03:00", minutes)
                    .has_value());
  }
  int64_t count(const std::string& sql) {
    auto n = db().lock()->query_one<int64_t>(sql, [](const sql::Statement& s) { return s.int64(0); });
    EXPECT_TRUE(n.has_value()) << sql;
    return n.value_or(-1);
  }
  DailyState stored_day(const std::string& profile, const std::string& date) {
    auto d = load_daily_state(db(), *clock_, profile, date);
    EXPECT_TRUE(d && d->has_value());
    return d && *d ? **d : DailyState{};
  }

  std::shared_ptr<RecordingTransport> transport_ = std::make_shared<RecordingTransport>();
  TestApp t_{AppBuilder()
                 .time_zone("Europe/Istanbul")
                 .start_at("2025-03-10T10:00:00+03:00")  // a Monday
                 .transport([t = transport_] { return t; })
                 .folder_prefix("holvanta-commands")};
  const std::filesystem::path dir_ = t_.dir;
  std::shared_ptr<Database> db_ = t_.app.state->db;
  std::shared_ptr<AppState> state_ = t_.app.state;
  std::shared_ptr<FakeClock> clock_ = t_.clock;
  std::shared_ptr<HeadlessShell> shell_ = t_.shell;
  std::shared_ptr<FakePlatform> platform_ = t_.platform;
  std::shared_ptr<ActivityMonitor> monitor_ = t_.app.monitor;
  AppHandle& app_ = t_.app;
  std::string child_;
};

}  // namespace holvanta::testing
