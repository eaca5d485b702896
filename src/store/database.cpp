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

namespace {

// The heartbeat commits two changed rows every ten seconds all day, and the write-ahead log takes
// each changed page whole: 1 KB pages write a quarter of what SQLite's default 4 KB pages do.
constexpr int64_t kPageSize = 1024;

void use_small_pages(sql::Connection& conn) {
  // The page count first: reading it rolls back what a power cut left of an unfinished VACUUM, so
  // that the page size read next is the file's own.
  auto pages = conn.query_one<int64_t>("PRAGMA page_count", sql::first_int64);
  auto size = conn.query_one<int64_t>("PRAGMA page_size", sql::first_int64);
  if (!size || *size == kPageSize) return;
  const auto set_size = fmt::format("PRAGMA page_size = {}", kPageSize);
  if (pages && *pages == 0) {
    (void)conn.exec_script(set_size);  // a new file is made with it
    return;
  }
  // A store made with larger pages takes the small ones once. Only a VACUUM outside WAL mode
  // changes them; its rollback journal keeps the store whole if the power goes meanwhile, and a
  // failure leaves the store as it was, with its old pages.
  auto mode = conn.query_one<std::string>("PRAGMA journal_mode = DELETE", sql::first_text);
  if (!mode || *mode != "delete") return;  // another connection holds the store: next start
  if (auto st = conn.exec_script(set_size + "; VACUUM"); !st) {
    log::warn(log_target::kStorageDatabase, "[DB] The store keeps its {}-byte pages: {}", *size, st.error().message);
    return;
  }
  log::info(log_target::kStorageDatabase, "[DB] The store's pages went from {} to {} bytes", *size, kPageSize);
}

}  // namespace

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
  use_small_pages(conn);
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
