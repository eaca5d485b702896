// Power cuts in the middle of writes: the store must open afterwards, pass SQLite's integrity
// check and hold every transaction whole (all of it or none of it), with every commit that returned
// before the cut still there.
//
// The cut is modelled by a VFS that keeps each file's writes in memory until the file is synced,
// the way a disk cache does; at the cut every write not yet synced is lost and nothing after it
// reaches the disk.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "store/database.hpp"
#include "support/temp_dir.hpp"

namespace holvanta::testing {
namespace {

struct CutState {
  int ops_left = 0;  // writes, truncates, syncs and deletes still reaching the disk
  bool cut = false;
  bool tick() {
    if (cut) return false;
    if (--ops_left < 0) cut = true;
    return !cut;
  }
};

CutState g_cut;
sqlite3_vfs* g_real = nullptr;

struct CutFile {
  sqlite3_file base;
  sqlite3_file* real;
  std::vector<std::pair<sqlite3_int64, std::string>>* pending;  // unsynced writes, oldest first
  sqlite3_int64 pending_size;                                   // file size as the writer sees it; -1 = the real one
};

sqlite3_int64 real_size(CutFile* f) {
  sqlite3_int64 n = 0;
  f->real->pMethods->xFileSize(f->real, &n);
  return n;
}

int cut_close(sqlite3_file* p) {
  auto* f = reinterpret_cast<CutFile*>(p);
  int rc = f->real->pMethods->xClose(f->real);
  delete f->pending;
  sqlite3_free(f->real);
  return rc;
}

int cut_read(sqlite3_file* p, void* buf, int amount, sqlite3_int64 offset) {
  auto* f = reinterpret_cast<CutFile*>(p);
  const sqlite3_int64 size = f->pending_size >= 0 ? f->pending_size : real_size(f);
  std::memset(buf, 0, static_cast<size_t>(amount));
  if (offset < size) {
    int rc = f->real->pMethods->xRead(f->real, buf, amount, offset);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return rc;
  }
  auto* out = static_cast<char*>(buf);
  for (const auto& [at, data] : *f->pending) {
    const sqlite3_int64 end = at + static_cast<sqlite3_int64>(data.size());
    const sqlite3_int64 lo = std::max(at, offset), hi = std::min(end, offset + amount);
    if (lo < hi) std::memcpy(out + (lo - offset), data.data() + (lo - at), static_cast<size_t>(hi - lo));
  }
  return offset + amount > size ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int cut_write(sqlite3_file* p, const void* buf, int amount, sqlite3_int64 offset) {
  auto* f = reinterpret_cast<CutFile*>(p);
  if (!g_cut.tick()) return SQLITE_OK;  // the machine is off: nothing lands anywhere
  const sqlite3_int64 size = f->pending_size >= 0 ? f->pending_size : real_size(f);
  f->pending->emplace_back(offset, std::string(static_cast<const char*>(buf), static_cast<size_t>(amount)));
  f->pending_size = std::max(size, offset + amount);
  return SQLITE_OK;
}

int cut_truncate(sqlite3_file* p, sqlite3_int64 size) {
  auto* f = reinterpret_cast<CutFile*>(p);
  if (!g_cut.tick()) return SQLITE_OK;
  for (auto& [at, data] : *f->pending) {
    if (at >= size)
      data.clear();
    else if (at + static_cast<sqlite3_int64>(data.size()) > size)
      data.resize(static_cast<size_t>(size - at));
  }
  f->pending_size = size;
  return SQLITE_OK;
}

int cut_sync(sqlite3_file* p, int flags) {
  auto* f = reinterpret_cast<CutFile*>(p);
  if (!g_cut.tick()) return SQLITE_OK;
  if (f->pending_size >= 0) {
    int rc = f->real->pMethods->xTruncate(f->real, f->pending_size);
    if (rc != SQLITE_OK) return rc;
  }
  for (const auto& [at, data] : *f->pending) {
    if (data.empty()) continue;
    int rc = f->real->pMethods->xWrite(f->real, data.data(), static_cast<int>(data.size()), at);
    if (rc != SQLITE_OK) return rc;
  }
  f->pending->clear();
  f->pending_size = -1;
  return f->real->pMethods->xSync(f->real, flags);
}

int cut_file_size(sqlite3_file* p, sqlite3_int64* size) {
  auto* f = reinterpret_cast<CutFile*>(p);
  *size = f->pending_size >= 0 ? f->pending_size : real_size(f);
  return SQLITE_OK;
}

int cut_lock(sqlite3_file* p, int l) {
  return reinterpret_cast<CutFile*>(p)->real->pMethods->xLock(reinterpret_cast<CutFile*>(p)->real, l);
}
int cut_unlock(sqlite3_file* p, int l) {
  return reinterpret_cast<CutFile*>(p)->real->pMethods->xUnlock(reinterpret_cast<CutFile*>(p)->real, l);
}
int cut_check(sqlite3_file* p, int* out) {
  return reinterpret_cast<CutFile*>(p)->real->pMethods->xCheckReservedLock(reinterpret_cast<CutFile*>(p)->real, out);
}
int cut_control(sqlite3_file* p, int op, void* arg) {
  // The writer's view of the size differs from the disk's while writes are pending.
  if (op == SQLITE_FCNTL_SIZE_HINT || op == SQLITE_FCNTL_CHUNK_SIZE) return SQLITE_OK;
  return reinterpret_cast<CutFile*>(p)->real->pMethods->xFileControl(reinterpret_cast<CutFile*>(p)->real, op, arg);
}
int cut_sector(sqlite3_file* p) {
  return reinterpret_cast<CutFile*>(p)->real->pMethods->xSectorSize(reinterpret_cast<CutFile*>(p)->real);
}
// No atomic or safe-append promises: SQLite must assume the weakest disk.
int cut_characteristics(sqlite3_file*) { return 0; }

// The write-ahead log's shared index is memory the engine rebuilds after a crash, not data a disk
// keeps: it passes straight through.
sqlite3_file* real_of(sqlite3_file* p) { return reinterpret_cast<CutFile*>(p)->real; }
int cut_shm_map(sqlite3_file* p, int page, int size, int extend, void volatile** out) {
  return real_of(p)->pMethods->xShmMap(real_of(p), page, size, extend, out);
}
int cut_shm_lock(sqlite3_file* p, int offset, int n, int flags) {
  return real_of(p)->pMethods->xShmLock(real_of(p), offset, n, flags);
}
void cut_shm_barrier(sqlite3_file* p) { real_of(p)->pMethods->xShmBarrier(real_of(p)); }
int cut_shm_unmap(sqlite3_file* p, int delete_flag) { return real_of(p)->pMethods->xShmUnmap(real_of(p), delete_flag); }

const sqlite3_io_methods kCutMethods = {2,
                                        cut_close,
                                        cut_read,
                                        cut_write,
                                        cut_truncate,
                                        cut_sync,
                                        cut_file_size,
                                        cut_lock,
                                        cut_unlock,
                                        cut_check,
                                        cut_control,
                                        cut_sector,
                                        cut_characteristics,
                                        cut_shm_map,
                                        cut_shm_lock,
                                        cut_shm_barrier,
                                        cut_shm_unmap,
                                        nullptr,
                                        nullptr};

int cut_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* f = reinterpret_cast<CutFile*>(file);
  f->real = static_cast<sqlite3_file*>(sqlite3_malloc(g_real->szOsFile));
  std::memset(f->real, 0, static_cast<size_t>(g_real->szOsFile));
  int rc = g_real->xOpen(g_real, name, f->real, flags, out_flags);
  if (rc != SQLITE_OK) {
    sqlite3_free(f->real);
    f->base.pMethods = nullptr;
    return rc;
  }
  f->pending = new std::vector<std::pair<sqlite3_int64, std::string>>();
  f->pending_size = -1;
  f->base.pMethods = &kCutMethods;
  return SQLITE_OK;
}

int cut_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  if (!g_cut.tick()) return SQLITE_OK;
  return g_real->xDelete(g_real, name, sync_dir);
}
int cut_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_real->xAccess(g_real, name, flags, out);
}
int cut_full_path(sqlite3_vfs*, const char* name, int n, char* out) {
  return g_real->xFullPathname(g_real, name, n, out);
}
int cut_random(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int cut_sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int cut_time(sqlite3_vfs*, double* out) { return g_real->xCurrentTime(g_real, out); }

sqlite3_vfs g_cut_vfs;

// Makes the cutting VFS the default while it lives.
class PowerCutVfs {
 public:
  PowerCutVfs() {
    g_real = sqlite3_vfs_find(nullptr);
    g_cut_vfs = sqlite3_vfs{};
    g_cut_vfs.iVersion = 1;
    g_cut_vfs.szOsFile = sizeof(CutFile);
    g_cut_vfs.mxPathname = g_real->mxPathname;
    g_cut_vfs.zName = "holvanta-power-cut";
    g_cut_vfs.xOpen = cut_open;
    g_cut_vfs.xDelete = cut_delete;
    g_cut_vfs.xAccess = cut_access;
    g_cut_vfs.xFullPathname = cut_full_path;
    g_cut_vfs.xRandomness = cut_random;
    g_cut_vfs.xSleep = cut_sleep;
    g_cut_vfs.xCurrentTime = cut_time;
    sqlite3_vfs_register(&g_cut_vfs, 1);
  }
  ~PowerCutVfs() {
    sqlite3_vfs_unregister(&g_cut_vfs);
    sqlite3_vfs_register(g_real, 1);
  }
};

constexpr int kTransactions = 6;

// Each transaction adds a row to one table and the same amount to a total in another, and touches
// enough pages that the journal has work to do.
int run_until_cut(const std::filesystem::path& dir, std::string* journal_mode = nullptr) {
  auto db = open_database(dir);
  if (!db) return -1;  // the cut fell inside the first open
  if (journal_mode) {
    *journal_mode = (*db)->lock()->query_one<std::string>("PRAGMA journal_mode", sql::first_text).value_or("?");
  }
  int committed = 0;
  for (int i = 1; i <= kTransactions; ++i) {
    auto st = (*db)->transaction([&](sql::Connection& c) -> Status {
      HV_CHECK(c.execute("INSERT INTO cut_rows (v, pad) VALUES (?1, zeroblob(3000))", i));
      HV_CHECK(c.execute("UPDATE cut_total SET total = total + ?1", i));
      return {};
    });
    if (!st) break;
    if (!g_cut.cut) committed = i;
  }
  return committed;
}

void prepare(const std::filesystem::path& dir) {
  auto db = open_database(dir);
  ASSERT_TRUE(db) << db.error().message;
  auto hold = (*db)->lock();
  ASSERT_TRUE(
      hold->exec_script("CREATE TABLE cut_rows (v INTEGER NOT NULL, pad BLOB);"
                        "CREATE TABLE cut_total (total INTEGER NOT NULL);"
                        "INSERT INTO cut_total VALUES (0);"));
}

void copy_store(const TempDir& from, const TempDir& to) {
  std::filesystem::copy(from.path(), to.path(), std::filesystem::copy_options::recursive);
}

// The disk operations `run` makes on a copy of the prepared store while the power stays on.
template <typename Run>
int disk_operations(const TempDir& prepared, Run run) {
  TempDir dir;
  copy_store(prepared, dir);
  PowerCutVfs vfs;
  g_cut = CutState{1'000'000, false};
  run(dir.path());
  return 1'000'000 - g_cut.ops_left;
}

TEST(PowerCut, TheStoreRecoversWholeTransactionsWhereverThePowerGoes) {
  // Count the disk operations of an uncut run, then cut once at every one of them.
  TempDir prepared;
  prepare(prepared.path());
  int uncut = -1;
  std::string journal_mode;
  const int total_ops =
      disk_operations(prepared, [&](const std::filesystem::path& dir) { uncut = run_until_cut(dir, &journal_mode); });
  ASSERT_EQ(uncut, kTransactions);
  EXPECT_EQ(journal_mode, "wal");
  ASSERT_GT(total_ops, kTransactions * 3);

  for (int k = 0; k <= total_ops; ++k) {
    SCOPED_TRACE("cut after disk operation " + std::to_string(k));
    TempDir dir;
    copy_store(prepared, dir);
    int committed = 0;
    {
      PowerCutVfs vfs;
      g_cut = CutState{k, false};
      committed = run_until_cut(dir.path());
    }
    auto db = open_database(dir.path());
    ASSERT_TRUE(db) << db.error().message;
    auto hold = (*db)->lock();
    auto check = hold->query_one<std::string>("PRAGMA integrity_check", sql::first_text);
    ASSERT_TRUE(check) << check.error().message;
    EXPECT_EQ(*check, "ok");
    auto rows = hold->query_one<int64_t>("SELECT COUNT(*) FROM cut_rows", sql::first_int64);
    auto sum = hold->query_one<int64_t>("SELECT COALESCE(SUM(v), 0) FROM cut_rows", sql::first_int64);
    auto total = hold->query_one<int64_t>("SELECT total FROM cut_total", sql::first_int64);
    ASSERT_TRUE(rows && sum && total);
    EXPECT_EQ(*sum, *total);                   // no transaction is half there
    EXPECT_EQ(*sum, *rows * (*rows + 1) / 2);  // and they are the first ones, in order
    EXPECT_GE(*rows, std::max(committed, 0));  // a commit that returned is durable
    EXPECT_LE(*rows, committed < 0 ? 0 : committed + 1);
  }
}

int64_t page_size(sql::Connection& c) { return c.query_one<int64_t>("PRAGMA page_size", sql::first_int64).value_or(0); }

TEST(PowerCut, AStoreWithLargerPagesTakesSmallOnesWholeWhereverThePowerGoes) {
  // A store as an earlier version left it: SQLite's default 4 KB pages, in WAL mode, with rows.
  TempDir prepared;
  prepare(prepared.path());
  {
    auto db = open_database(prepared.path());
    ASSERT_TRUE(db) << db.error().message;
    auto hold = (*db)->lock();
    EXPECT_EQ(page_size(hold.conn()), 1024);  // what a new store is made with
    for (int i = 1; i <= kTransactions; ++i) {
      ASSERT_TRUE(hold->execute("INSERT INTO cut_rows (v, pad) VALUES (?1, zeroblob(3000))", i));
      ASSERT_TRUE(hold->execute("UPDATE cut_total SET total = total + ?1", i));
    }
    ASSERT_TRUE(
        hold->exec_script("PRAGMA journal_mode = DELETE; PRAGMA page_size = 4096; VACUUM;"
                          "PRAGMA journal_mode = WAL"));
    ASSERT_EQ(page_size(hold.conn()), 4096);
  }
  const int total_ops =
      disk_operations(prepared, [](const std::filesystem::path& dir) { ASSERT_TRUE(open_database(dir)); });

  for (int k = 0; k <= total_ops; ++k) {
    SCOPED_TRACE("cut after disk operation " + std::to_string(k));
    TempDir dir;
    copy_store(prepared, dir);
    {
      PowerCutVfs vfs;
      g_cut = CutState{k, false};
      (void)open_database(dir.path());
    }
    auto db = open_database(dir.path());
    ASSERT_TRUE(db) << db.error().message;
    auto hold = (*db)->lock();
    EXPECT_EQ(hold->query_one<std::string>("PRAGMA integrity_check", sql::first_text).value_or("?"), "ok");
    EXPECT_EQ(page_size(hold.conn()), 1024);
    EXPECT_EQ(hold->query_one<std::string>("PRAGMA journal_mode", sql::first_text).value_or("?"), "wal");
    EXPECT_EQ(hold->query_one<int64_t>("SELECT COUNT(*) FROM cut_rows", sql::first_int64).value_or(-1), kTransactions);
    EXPECT_EQ(hold->query_one<int64_t>("SELECT total FROM cut_total", sql::first_int64).value_or(-1),
              kTransactions * (kTransactions + 1) / 2);
  }
}

}  // namespace
}  // namespace holvanta::testing
