#include "store/database.hpp"

#include <fmt/core.h>
#include <sqlite3.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "store/database_lock.hpp"
#include "store/schema.hpp"
#include "util/log.hpp"
#include "util/log_targets.hpp"

namespace holvanta {
namespace {

thread_local bool t_serves_window = false;

}  // namespace

Database::Database(sql::Connection conn) : conn_(std::move(conn)) {
  if (conn_.raw()) sqlite3_busy_handler(conn_.raw(), &Database::on_busy, this);
}

void serve_window_on_this_thread() { t_serves_window = true; }

int64_t total_changes(Database& db) { return db.lock()->total_changes(); }

void Database::acquire(std::unique_lock<std::recursive_mutex>& lock) {
  if (!t_serves_window || lock.try_lock()) {
    if (!lock.owns_lock()) lock.lock();
    return;
  }
  ++window_waiting_;
  lock.lock();
  --window_waiting_;
}

// Called by the engine, under mu_, while another process holds the file: 1 waits and tries again.
int Database::on_busy(void* self, int attempts) {
  auto* db = static_cast<Database*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (attempts == 0) db->busy_since_ = now;
  if (!t_serves_window && db->window_waiting_.load() > 0) return 0;
  const auto limit = t_serves_window ? kWindowThreadWait : kBusyTimeout;
  const auto waited = now - db->busy_since_;
  if (waited >= limit) return 0;
  std::this_thread::sleep_for(
      std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(10), limit - waited));
  return 1;
}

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

namespace {

enum class Locking { Shared, Exclusive };

// The first finding of the engine's quick check; none when the store is sound.
Result<std::optional<std::string>> quick_check(sql::Connection& conn) {
  HV_ASSIGN(auto answer, conn.query_one<std::string>("PRAGMA quick_check(1)", sql::first_text));
  if (answer == "ok") return std::optional<std::string>{};
  std::replace(answer.begin(), answer.end(), '\n', ' ');
  return std::optional<std::string>(std::move(answer));
}

Result<std::shared_ptr<Database>> open_with(const std::filesystem::path& file, Locking locking) {
  HV_ASSIGN(auto conn, sql::Connection::open(file));
  // The store holds the family's registration and the parent's hashes: the user's eyes only.
  // SQLite gives its journal and WAL files the database file's mode.
  std::error_code ec;
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
  // Until the open has succeeded, closing leaves the files as they were found: a damaged store's
  // write-ahead log must not be copied into it.
  conn.keep_wal_on_close();
  auto db = std::make_shared<Database>(std::move(conn));
  {
    auto hold = db->lock();
    sql::Connection& c = hold.conn();
    // Before the first read, which would map the shared-memory index otherwise.
    if (locking == Locking::Exclusive) HV_CHECK(c.exec_script("PRAGMA locking_mode = EXCLUSIVE"));
    HV_ASSIGN(auto finding, quick_check(c));
    if (finding) return fail("The store is damaged: " + *finding, ErrorKind::Storage, SQLITE_CORRUPT);
    use_small_pages(c);
    // A write-ahead log synced at every commit: a commit appends its changed pages and syncs once,
    // instead of creating, syncing and deleting a rollback journal and syncing the file as well,
    // and a kill or a power cut still loses nothing committed and leaves the file whole. A file
    // system that cannot hold one keeps the rollback journal.
    auto mode = c.query_one<std::string>("PRAGMA journal_mode = WAL", sql::first_text);
    if (!mode || *mode != "wal") {
      log::warn(log_target::kStorageDatabase, "[DB] No write-ahead log here ({}), the rollback journal stays",
                mode ? *mode : mode.error().message);
    }
    HV_CHECK(c.exec_script("PRAGMA synchronous = FULL"));
  }
  // One transaction: a first start creates the whole schema with one journal and one sync, and a
  // fatal step leaves the file as it found it.
  HV_CHECK(db->transaction([](sql::Connection& c) { return schema::run_schema_steps(c); }));
  db->lock()->keep_wal_on_close(false);
  return db;
}

// Below this the shared-memory index (32 KB at least) and a few pages of log cannot be written.
constexpr unsigned long long kNearlyFullBytes = 1024 * 1024;

std::optional<unsigned long long> free_bytes(const std::filesystem::path& dir) {
  struct statvfs st {};
  if (::statvfs(dir.c_str(), &st) != 0) return std::nullopt;
  return static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
}

// An I/O failure on a disk with (next to) no room left, or the engine's own "disk is full".
bool for_lack_of_space(const Error& e, std::optional<unsigned long long> free) {
  if (e.kind != ErrorKind::Storage) return false;
  const int primary = e.code & 0xff;
  return primary == SQLITE_FULL || (primary == SQLITE_IOERR && free && *free < kNearlyFullBytes);
}

}  // namespace

Result<std::shared_ptr<Database>> open_database(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);  // a failure shows in the open below
  std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all, ec);
  const auto file = data_dir / kDatabaseFileName;

  auto db = open_with(file, Locking::Shared);
  if (db) return db;
  const auto free = free_bytes(data_dir);
  if (!for_lack_of_space(db.error(), free)) return db;
  auto alone = open_with(file, Locking::Exclusive);
  if (!alone) return db;
  log::warn(log_target::kStorageDatabase,
            "[DB] The disk is full ({} KB free; {}): the store is open for this agent alone, and nothing can be "
            "saved until there is room again",
            free ? *free / 1024 : 0, db.error().message);
  return alone;
}

}  // namespace holvanta
