// The store: one lock around the program's one SQLite connection to `holvanta.db`.
//
// `open_database` creates the data directory and the file, sets the connection up and brings the
// schema to the current layout (every table, column, default, key and index; the migration of the
// single-profile layout). It is called once, by start-up; the `Database` it returns is shared
// through `AppState` and closed when the last holder lets go.
//
// Locking. Every storage function takes `lock()` for its whole statement sequence and releases it
// on return. The lock is re-entrant on one thread, so a caller may hold `lock()` around several
// storage functions to make a read-modify-write of one row atomic:
//     auto hold = db.lock();
//     auto s = load_settings(db); ...; save_settings(db, *s);
// Hold it for a short sequence only: never across a network call, an event emission, a sleep or a
// main-thread round trip. Lock order: the active-profile lock of `AppState` first, then this one.
//
// Transactions. `transaction(f)` runs `f(Connection&)` under the lock inside BEGIN IMMEDIATE ...
// COMMIT (a SAVEPOINT when already inside one); `f` returns Status or Result<T>, and an error (or
// an exception) rolls everything back. Multi-statement deletes, resets, clean-ups and migrations
// run this way so that a crash or power cut never leaves half of them behind.
//
// Another process holding the file. A statement that finds the file locked by another process
// waits for it up to 5 s (the busy timeout), except on a thread that serves the window
// (`serve_window_on_this_thread`, the main thread once start-up is done): there it waits at most
// `kWindowThreadWait` and fails with the engine's "database is locked", so that a store held
// elsewhere never freezes the window. While such a thread waits for the lock, a statement of
// another thread that is waiting on the file gives up at once, so that it does not keep the lock
// for its 5 s either.
//
// Errors are `holvanta::Error` as described in store/sqlite.hpp; their `message` is the display
// text that commands answer.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "store/sqlite.hpp"
#include "util/error.hpp"

namespace holvanta {

class Database {
 public:
  explicit Database(sql::Connection conn);
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Holds the database lock; movable, releases on destruction.
  class Hold {
   public:
    explicit Hold(Database& db) : db_(&db), lock_(db.mu_, std::defer_lock) { db.acquire(lock_); }
    sql::Connection& conn() const { return db_->conn_; }
    sql::Connection* operator->() const { return &db_->conn_; }

   private:
    Database* db_;
    std::unique_lock<std::recursive_mutex> lock_;
  };

  Hold lock() { return Hold(*this); }

  // Marks the calling thread as the one that serves the window, for the life of the thread.
  static void serve_window_on_this_thread();
  static constexpr std::chrono::milliseconds kBusyTimeout{5000};
  static constexpr std::chrono::milliseconds kWindowThreadWait{100};

  template <typename F>
  auto transaction(F&& f) -> std::invoke_result_t<F, sql::Connection&> {
    using R = std::invoke_result_t<F, sql::Connection&>;
    Hold hold(*this);
    HV_CHECK(begin());
    R result = [&]() -> R {
      try {
        return f(conn_);
      } catch (...) {
        rollback();
        throw;
      }
    }();
    if (!result) {
      rollback();
      return result;
    }
    if (auto st = commit(); !st) {
      rollback();
      return R(std::unexpected(st.error()));
    }
    return result;
  }

 private:
  Status begin();
  Status commit();
  void rollback();
  void acquire(std::unique_lock<std::recursive_mutex>& lock);
  static int on_busy(void* self, int attempts);

  std::recursive_mutex mu_;
  sql::Connection conn_;                              // guarded by mu_
  int tx_depth_ = 0;                                  // guarded by mu_
  std::chrono::steady_clock::time_point busy_since_;  // guarded by mu_
  std::atomic<int> window_waiting_{0};                // threads serving the window waiting for mu_
};

inline constexpr const char* kDatabaseFileName = "holvanta.db";

// Opens `<data_dir>/holvanta.db`, checks it (PRAGMA quick_check) and runs the schema steps. Fails
// with the storage error of the open, of the busy timeout, of the check or of the first fatal
// schema step; nothing is returned then. A store that fails the check fails with "The store is
// damaged: {first finding}" and code SQLITE_CORRUPT, its write-ahead log left as it was found
// (store_file.hpp tells damage apart and sets such a store aside).
//
// A full disk. The write-ahead log's index lives in a shared-memory file (`-shm`) that every
// reader must be able to grow, so on a full disk even a read fails ("disk I/O error"). When the
// open fails that way, or with "database or disk is full", the store is opened again in exclusive
// locking mode, which keeps that index in the process's own memory: the agent starts and runs, and
// says so ("[DB] The disk is full ..."); its writes fail until there is room again and then go on.
// Until the next start no other process can read the store then.
Result<std::shared_ptr<Database>> open_database(const std::filesystem::path& data_dir);

}  // namespace holvanta
