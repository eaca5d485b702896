// A scratch store for the benchmarks: a fresh database in a temporary folder and a usage history
// of any length in it. Set-up failures throw (a benchmark cannot go on without its store).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

#include "store/database_lock.hpp"
#include "store/profiles.hpp"
#include "util/timefmt.hpp"

namespace holvanta::bench {

// A store in a fresh temporary folder, removed again at the end.
struct ScratchStore {
  std::filesystem::path dir;
  std::shared_ptr<Database> db;

  ScratchStore() {
    std::random_device rd;
    dir = std::filesystem::temp_directory_path() / ("holvanta-bench-" + std::to_string(rd()));
    auto opened = open_database(dir);
    if (!opened) throw std::runtime_error(opened.error().message);
    db = *opened;
  }
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;
  ~ScratchStore() {
    db.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

inline std::string first_profile(Database& db) {
  auto profiles = list_profiles(db);
  if (!profiles || profiles->empty()) throw std::runtime_error("the store has no profile");
  return (*profiles)[0].id;
}

// `rows` closed usage logs of 7.5 minutes, eight a day, on the days before 2025-03-10.
inline void add_usage_history(Database& db, const std::string& profile, int64_t rows) {
  auto st = db.transaction([&](sql::Connection& c) -> Status {
    for (int64_t i = 0; i < rows; ++i) {
      std::string date = timefmt::add_days("2025-03-09", -static_cast<int>(i / 8));
      HV_CHECK(
          c.execute("INSERT INTO usage_logs (profile_id, date, start_time, end_time, duration_minutes, synced) "
                    "VALUES (?1, ?2, ?3, ?3, 7.5, 1)",
                    profile, date, date + "T10:00:00+00:00"));
    }
    return {};
  });
  if (!st) throw std::runtime_error(st.error().message);
}

}  // namespace holvanta::bench
