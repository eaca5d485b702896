#include "store/database.hpp"

#include <fmt/core.h>

#include <system_error>

#include "store/schema.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {

Database::Database(sql::Connection conn) : conn_(std::move(conn)) {}

Status Database::begin() {
  auto st = tx_depth_ == 0 ? conn_.exec_script("BEGIN IMMEDIATE")
                           : conn_.exec_script(fmt::format("SAVEPOINT tx{}", tx_depth_));
  if (st) ++tx_depth_;
  return st;
}

Status Database::commit() {
  --tx_depth_;
  if (tx_depth_ == 0) {
    auto st = conn_.exec_script("COMMIT");
    if (!st) ++tx_depth_;  // still open; rollback() closes it
    return st;
  }
  auto st = conn_.exec_script(fmt::format("RELEASE tx{}", tx_depth_));
  if (!st) ++tx_depth_;
  return st;
}

void Database::rollback() {
  if (tx_depth_ <= 0) return;
  --tx_depth_;
  if (tx_depth_ == 0) {
    (void)conn_.exec_script("ROLLBACK");
  } else {
    (void)conn_.exec_script(fmt::format("ROLLBACK TO tx{0}; RELEASE tx{0}", tx_depth_));
  }
}

Result<std::shared_ptr<Database>> open_database(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);  // a failure shows in the open below
  // The store holds the family's registration and the parent's hashes: the user's eyes only. SQLite
  // gives its journal and WAL files the database file's mode.
  namespace fs = std::filesystem;
  fs::permissions(data_dir, fs::perms::owner_all, ec);

  HV_ASSIGN(auto conn, sql::Connection::open(data_dir / kDatabaseFileName));
  fs::permissions(data_dir / kDatabaseFileName, fs::perms::owner_read | fs::perms::owner_write, ec);
  HV_CHECK(conn.set_busy_timeout(5000));
  // A write-ahead log synced at every commit: a commit appends its changed pages and syncs once,
  // instead of creating, syncing and deleting a rollback journal and syncing the file as well, and
  // a kill or a power cut still loses nothing committed and leaves the file whole. A file system
  // that cannot hold one keeps the rollback journal.
  auto mode =
      conn.query_one<std::string>("PRAGMA journal_mode = WAL", [](const sql::Statement& s) { return s.text(0); });
  if (!mode || *mode != "wal") {
    log::warn(log_target::kStorageDatabase, "[DB] No write-ahead log here ({}), the rollback journal stays",
              mode ? *mode : mode.error().message);
  }
  HV_CHECK(conn.exec_script("PRAGMA synchronous = FULL"));

  auto db = std::make_shared<Database>(std::move(conn));
  // One transaction: a first start creates the whole schema with one journal and one sync, and a
  // fatal step leaves the file as it found it.
  HV_CHECK(db->transaction([](sql::Connection& c) { return schema::run_schema_steps(c); }));
  return db;
}

}  // namespace holvanta
