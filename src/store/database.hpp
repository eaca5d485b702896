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
// Errors are `holvanta::Error` as described in store/sqlite.hpp; their `message` is the display
// text that commands answer.
#pragma once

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
    explicit Hold(Database& db) : db_(&db), lock_(db.mu_) {}
    sql::Connection& conn() const { return db_->conn_; }
    sql::Connection* operator->() const { return &db_->conn_; }

   private:
    Database* db_;
    std::unique_lock<std::recursive_mutex> lock_;
  };

  Hold lock() { return Hold(*this); }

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

  std::recursive_mutex mu_;
  sql::Connection conn_;  // guarded by mu_
  int tx_depth_ = 0;      // guarded by mu_
};

inline constexpr const char* kDatabaseFileName = "holvanta.db";

// Opens `<data_dir>/holvanta.db` and runs the schema steps. Fails with the storage error of the
// open, of the busy timeout or of the first fatal schema step; nothing is returned then.
Result<std::shared_ptr<Database>> open_database(const std::filesystem::path& data_dir);

}  // namespace holvanta
