// The store's file against the disk and other processes: a full disk, a store held elsewhere, and
// stores that are damaged or not stores at all, set aside whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "store/database_lock.hpp"
#include "store/device_config.hpp"
#include "store/profiles.hpp"
#include "store/settings.hpp"
#include "store/store_file.hpp"
#include "store/usage_logs.hpp"
#include "support/log_capture.hpp"
#include "support/small_disk.hpp"
#include "support/temp_dir.hpp"
#include "util/clock.hpp"

using namespace holvanta;
using namespace std::chrono_literals;
using holvanta::testing::LogCapture;
using holvanta::testing::SmallDisk;
using holvanta::testing::TempDir;

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// A store of a few dozen pages, written out whole (no write-ahead log left beside it).
void make_store(const fs::path& dir, const std::string& child, int rows) {
  auto db = open_database(dir);
  ASSERT_TRUE(db) << db.error().message;
  ASSERT_TRUE(upsert_profile(**db, child, child, std::nullopt));
  ASSERT_TRUE((*db)->transaction([&](sql::Connection&) -> Status {
    for (int i = 0; i < rows; ++i) HV_CHECK(insert_usage_log(**db, child, "2025-03-10", "2025-03-10T12:00:00+03:00"));
    return {};
  }));
}

void write_bytes(const fs::path& file, std::streamoff at, const std::string& bytes) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::chrono::milliseconds since(SteadyClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - t);
}

TEST(StoreFile, AStoreHeldElsewhereNeverHoldsTheWindowThread) {
  TempDir dir;
  auto db = open_database(dir.path());
  ASSERT_TRUE(db) << db.error().message;
  EXPECT_EQ(store_held_elsewhere(dir.path(), 0ms), false);

  // Another process's writer holds the file (SQLite's locks conflict between connections of one
  // process as they do between processes).
  auto other = sql::Connection::open(dir.path() / kDatabaseFileName);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->exec_script("BEGIN IMMEDIATE"));
  EXPECT_EQ(store_held_elsewhere(dir.path(), 50ms), true);

  // A background thread waits on the file while holding the store's lock...
  std::mutex mu;
  std::condition_variable cv;
  bool worker_holds = false;
  Status worker_write;
  std::thread worker([&] {
    auto hold = (*db)->lock();
    {
      std::lock_guard lock(mu);
      worker_holds = true;
    }
    cv.notify_all();
    worker_write = record_heartbeat(**db, "2025-03-10T12:00:00+03:00");
  });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return worker_holds; });
  }
  // ...and the window's thread asks for the store: it gets its answer at once, an error, instead of
  // the store's five seconds (twice: its own wait, then the worker's).
  std::chrono::milliseconds window_waited{0};
  Status window_write;
  std::thread window([&] {
    serve_window_on_this_thread();
    const auto start = SteadyClock::now();
    window_write = record_heartbeat(**db, "2025-03-10T12:00:01+03:00");
    window_waited = since(start);
  });
  window.join();
  worker.join();
  EXPECT_LT(window_waited, 1500ms);
  ASSERT_FALSE(window_write);
  EXPECT_EQ(window_write.error().message, "database is locked");
  EXPECT_FALSE(worker_write);

  // Once the other writer is gone, both write again.
  ASSERT_TRUE(other->exec_script("ROLLBACK"));
  EXPECT_EQ(store_held_elsewhere(dir.path(), 0ms), false);
  std::thread again([&] {
    serve_window_on_this_thread();
    window_write = record_heartbeat(**db, "2025-03-10T12:00:02+03:00");
  });
  again.join();
  EXPECT_TRUE(window_write);
  EXPECT_TRUE(record_heartbeat(**db, "2025-03-10T12:00:03+03:00"));
}

TEST(StoreFile, OnAFullDiskTheStoreOpensForThisProcessAloneAndWritesOnceThereIsRoom) {
  SmallDisk disk(512);
  if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
  const fs::path data = disk.path() / "data";
  make_store(data, "child", 20);
  disk.fill();
  LogCapture logs;
  auto db = open_database(data);
  ASSERT_TRUE(db) << db.error().message;
  EXPECT_EQ(logs.containing("[DB] The disk is full (").size(), 1u);
  auto profiles = list_profiles(**db);
  ASSERT_TRUE(profiles);
  EXPECT_TRUE(std::any_of(profiles->begin(), profiles->end(), [](const auto& p) { return p.id == "child"; }));
  auto full = record_heartbeat(**db, "2025-03-10T12:00:00+03:00");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "database or disk is full");
  disk.free_up();
  EXPECT_TRUE(record_heartbeat(**db, "2025-03-10T12:00:10+03:00"));
  auto marks = load_run_marks(**db);
  ASSERT_TRUE(marks);
  EXPECT_EQ(marks->heartbeat, "2025-03-10T12:00:10+03:00");
}

// What each kind of damage looks like to the next open, and that it is told apart from a store
// that is merely busy.
TEST(StoreFile, DamagedStoresAreToldApartAndSetAsideWholeWithTheirPairing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> damage;
    bool pairing_readable;  // the device's row survived the damage
  } cases[] = {
      {"zeroed",
       [](const fs::path& dir) {
         const auto file = dir / kDatabaseFileName;
         write_bytes(file, 0, std::string(fs::file_size(file), '\0'));
       },
       false},
      {"truncated to half",
       [](const fs::path& dir) {
         const auto file = dir / kDatabaseFileName;
         fs::resize_file(file, fs::file_size(file) / 2);
       },
       false},
      {"cut short by its last pages, its newest history",
       [](const fs::path& dir) {
         const auto file = dir / kDatabaseFileName;
         fs::resize_file(file, fs::file_size(file) - 6 * 1024);
       },
       true},
      {"not a store",
       [](const fs::path& dir) {
         std::ofstream(dir / kDatabaseFileName, std::ios::trunc) << "a note someone saved under the store's name\n";
       },
       false},
      {"zeroed pages in its history",
       [](const fs::path& dir) {
         const auto file = dir / kDatabaseFileName;
         write_bytes(file, static_cast<std::streamoff>(fs::file_size(file)) - 6 * 1024, std::string(4 * 1024, '\0'));
       },
       true},
      {"the write-ahead log of another store beside it",
       [](const fs::path& dir) {
         TempDir other;
         make_store(other.path(), "other-child", 40);
         auto conn = sql::Connection::open(other.path() / kDatabaseFileName);
         ASSERT_TRUE(conn);
         ASSERT_TRUE(conn->exec_script("PRAGMA wal_autocheckpoint = 0"));
         for (int i = 0; i < 5; ++i) {
           ASSERT_TRUE(conn->execute("UPDATE settings SET app_heartbeat_at = ?1 WHERE id = 1", std::to_string(i)));
           ASSERT_TRUE(
               conn->execute("INSERT INTO usage_logs (profile_id, date, start_time) VALUES ('other-child', "
                             "'2025-03-11', '2025-03-11T08:00:00+03:00')"));
         }
         fs::copy_file(other.path() / "holvanta.db-wal", dir / "holvanta.db-wal");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_store(dir.path(), "child", 60);
    {
      auto db = open_database(dir.path());
      ASSERT_TRUE(db);
      ASSERT_TRUE(save_device_registration(**db, *system_clock(), "device-1", "token-1", std::nullopt, "family-1"));
      // Written into the file, so that the damage below finds the row where the file keeps it.
      ASSERT_TRUE((*db)->lock()->exec_script("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    c.damage(dir.path());
    // The store's size and its log's (none counts as empty): what the open found.
    auto sizes = [](const fs::path& file) {
      std::error_code ec;
      const auto wal = fs::file_size(file.string() + "-wal", ec);
      return std::pair{fs::file_size(file), ec ? 0 : wal};
    };
    const auto found = sizes(dir.path() / kDatabaseFileName);

    auto opened = open_database(dir.path());
    ASSERT_FALSE(opened);
    EXPECT_TRUE(is_damaged_store(opened.error())) << opened.error().message;
    EXPECT_EQ(sizes(dir.path() / kDatabaseFileName), found) << "the failed open changed nothing";

    auto kept = set_store_aside(dir.path(), "20250310-120000");
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(*kept, dir.path() / "holvanta-damaged-20250310-120000.db");
    EXPECT_EQ(sizes(*kept), found);
    EXPECT_FALSE(fs::exists(dir.path() / kDatabaseFileName));
    EXPECT_FALSE(fs::exists(dir.path() / "holvanta.db-wal"));

    // The pairing is read from what is left of the old store where the row can still be read.
    auto pairing = read_pairing(*kept);
    EXPECT_EQ(pairing.has_value() && pairing->device_token == "token-1", c.pairing_readable);
    auto fresh = open_database(dir.path());
    ASSERT_TRUE(fresh) << fresh.error().message;
  }

  // A second store set aside in the same second does not replace the first.
  TempDir dir;
  std::ofstream(dir.path() / kDatabaseFileName) << "first\n";
  ASSERT_EQ(set_store_aside(dir.path(), "20250310-120000"), dir.path() / "holvanta-damaged-20250310-120000.db");
  std::ofstream(dir.path() / kDatabaseFileName) << "second\n";
  ASSERT_EQ(set_store_aside(dir.path(), "20250310-120000"), dir.path() / "holvanta-damaged-20250310-120000-2.db");
  EXPECT_EQ(fs::file_size(dir.path() / "holvanta-damaged-20250310-120000.db"), 6u);

  // Neither a store held elsewhere nor a folder that cannot be used is damage.
  EXPECT_FALSE(is_damaged_store(Error("database is locked", ErrorKind::Storage, 5)));
  EXPECT_FALSE(is_damaged_store(Error("disk I/O error", ErrorKind::Storage, 4874)));
  EXPECT_FALSE(is_damaged_store(Error("unable to open database file", ErrorKind::Storage, 14)));
}

}  // namespace
