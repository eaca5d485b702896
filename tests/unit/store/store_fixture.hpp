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
#include "support/tz.hpp"
#include "support/temp_dir.hpp"
#include "util/clock.hpp"
#include "util/timefmt.hpp"

namespace holvanta::testing {

inline WallTime at(const char* rfc3339) {
  auto t = timefmt::parse_rfc3339(rfc3339);
  if (!t) throw std::runtime_error(t.error().message);
  return *t;
}

// Istanbul is UTC+3 all year, so local dates and texts are easy to reason about.
class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : tz_("Europe/Istanbul"), clock_(at("2025-03-10T12:00:00+03:00")) {}

  void SetUp() override {
    auto db = open_database(dir_.path());
    ASSERT_TRUE(db) << db.error().message;
    db_ = *db;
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

  ScopedTz tz_;
  TempDir dir_;
  FakeClock clock_;
  std::shared_ptr<Database> db_;
  std::string child_;  // the profile "Child" that a new store starts with
};

}  // namespace holvanta::testing
