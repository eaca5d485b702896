// The store's lock and transactions: for the store's own files (and the tests) only. The floors
// check refuses an include of this header from any other folder of src/.
//
// Every storage function takes `lock()` for its whole statement sequence and releases it on
// return. The lock is re-entrant on one thread, so a store function may hold it around several
// others to make a read-modify-write of one row atomic:
//     auto hold = db.lock();
//     auto s = load_settings(db); ...; save_settings(db, *s);
// Hold it for a short sequence only: never across a network call, an event emission, a sleep or a
// main-thread round trip.
//
// Transactions. `transaction(f)` runs `f(Connection&)` under the lock inside BEGIN IMMEDIATE ...
// COMMIT (a SAVEPOINT when already inside one); `f` returns Status or Result<T>, and an error (or
// an exception) rolls everything back. Multi-statement changes, deletes, resets, clean-ups and
// migrations run this way so that a crash or power cut never leaves half of them behind.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <type_traits>
#include <utility>

#include "store/database.hpp"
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

}  // namespace holvanta
