// A fresh store in a temporary directory, a fake clock and a fixed time zone for store tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "store/database.hpp"
#include "store/profiles.hpp"
#include "support/at.hpp"
#include "support/test_app.hpp"
#include "util/clock.hpp"
#include "util/timefmt.hpp"

namespace holvanta::testing {

// Istanbul is UTC+3 all year, so local dates and texts are easy to reason about.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto profiles = list_profiles(*db_);
    ASSERT_TRUE(profiles && profiles->size() == 1);
    child_ = (*profiles)[0].id;
  }

  Database& db() { return *db_; }

  // Runs one statement for arranging or checking a test's rows.
  template <typename... Args>
  void exec(std::string_view sql, Args&&... args) {
    auto hold = db_->lock();
    auto r = hold->execute(sql, std::forward<Args>(args)...);
    ASSERT_TRUE(r) << sql << ": " << r.error().message;
  }
  int64_t count(std::string_view sql) {
    auto hold = db_->lock();
    auto r = hold->query_one<int64_t>(sql, [](const sql::Statement& s) { return s.int64(0); });
    EXPECT_TRUE(r) << sql << ": " << r.error().message;
    return r ? *r : -1;
  }
  std::optional<std::string> text(std::string_view sql) {
    auto hold = db_->lock();
    auto r = hold->query_one<std::optional<std::string>>(sql, [](const sql::Statement& s) { return s.opt_text(0); });
    EXPECT_TRUE(r) << sql << ": " << r.error().message;
    return r ? *r : std::nullopt;
  }
  double real(std::string_view sql) {
    auto hold = db_->lock();
    auto r = hold->query_one<double>(sql, [](const sql::Statement& s) { return s.real(0); });
    EXPECT_TRUE(r) << sql << ": " << r.error().message;
    return r ? *r : -1;
  }

  TestApp t_{
      AppBuilder().time_zone("Europe/Istanbul").start_at("2025-03-10T12:00:00+03:00").folder_prefix("holvanta-test")};
  FakeClock& clock_ = *t_.clock;
  std::shared_ptr<Database> db_ = t_.app.state->db;
  std::string child_;  // the profile "Child" that a new store starts with
};

}  // namespace holvanta::testing
