#include "store/sqlite.hpp"

#include <gtest/gtest.h>

#include "store/database.hpp"
#include "store_fixture.hpp"

using namespace holvanta;
using holvanta::testing::TempDir;

namespace {

sql::Connection memory() {
  auto c = sql::Connection::open(":memory:");
  EXPECT_TRUE(c) << c.error().message;
  return std::move(*c);
}

TEST(SqliteWrapper, TypedReadsRefuseNullAndOtherTypesWithTheDisplayText) {
  auto c = memory();
  auto stmt = c.prepare("SELECT NULL AS a, 7 AS b, 2.5 AS c, 'x' AS d, x'00' AS e, 5000000000 AS f");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(*stmt->step());

  EXPECT_EQ(stmt->int64(0).error().message, "Invalid column type Null at index: 0, name: a");
  EXPECT_EQ(stmt->int64(2).error().message, "Invalid column type Real at index: 2, name: c");
  EXPECT_EQ(stmt->int64(3).error().message, "Invalid column type Text at index: 3, name: d");
  EXPECT_EQ(stmt->text(1).error().message, "Invalid column type Integer at index: 1, name: b");
  EXPECT_EQ(stmt->text(4).error().message, "Invalid column type Blob at index: 4, name: e");
  EXPECT_EQ(stmt->real(0).error().message, "Invalid column type Null at index: 0, name: a");
  EXPECT_EQ(stmt->real(3).error().kind, ErrorKind::InvalidType);
  EXPECT_EQ(stmt->int32(5).error().kind, ErrorKind::InvalidType);  // out of 32-bit range
  EXPECT_EQ(stmt->opt_text(1).error().kind, ErrorKind::InvalidType);

  // The one allowed widening, and NULL as absent for optional reads.
  EXPECT_EQ(*stmt->real(1), 7.0);
  EXPECT_EQ(*stmt->int64(5), 5000000000);
  EXPECT_EQ(*stmt->int32(1), 7);
  EXPECT_FALSE(stmt->opt_text(0)->has_value());
  EXPECT_FALSE(stmt->opt_real(0)->has_value());
  EXPECT_EQ(**stmt->opt_text(3), "x");
}

TEST(SqliteWrapper, BindsByTypeAndReportsEngineErrors) {
  auto c = memory();
  ASSERT_TRUE(c.exec_script("CREATE TABLE t (a TEXT, b INTEGER, c REAL, d TEXT)"));
  std::optional<std::string> none;
  ASSERT_TRUE(c.execute("INSERT INTO t VALUES (?1, ?2, ?3, ?4)", std::string("hi"), true, 1.5, none));
  EXPECT_EQ(c.last_insert_rowid(), 1);
  auto row =
      c.query_one<std::string>("SELECT typeof(a) || typeof(b) || b || typeof(c) || typeof(d) FROM t", sql::first_text);
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, "textinteger1realnull");

  auto missing = c.query_one<int64_t>("SELECT b FROM t WHERE a = 'nope'", sql::first_int64);
  EXPECT_EQ(missing.error().message, kNoRowsText);
  EXPECT_EQ(missing.error().kind, ErrorKind::NoRows);

  auto bad = c.execute("INSERT INTO nowhere VALUES (1)");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "no such table: nowhere");
  EXPECT_EQ(bad.error().kind, ErrorKind::Storage);
}

TEST(DatabaseTransaction, CommitsOnSuccessAndRollsBackErrorsAndNestedFailures) {
  TempDir dir;
  auto conn = sql::Connection::open(dir.path() / "t.db");
  ASSERT_TRUE(conn);
  Database db(std::move(*conn));
  ASSERT_TRUE(db.lock()->exec_script("CREATE TABLE t (v INTEGER)"));
  auto rows = [&] { return *db.lock()->query_one<int64_t>("SELECT COUNT(*) FROM t", sql::first_int64); };

  Status failed = db.transaction([](sql::Connection& c) -> Status {
    (void)c.execute("INSERT INTO t VALUES (1)");
    return fail("stop");
  });
  EXPECT_FALSE(failed);
  EXPECT_EQ(rows(), 0);

  EXPECT_THROW((void)db.transaction([](sql::Connection& c) -> Status {
    (void)c.execute("INSERT INTO t VALUES (1)");
    throw std::runtime_error("boom");
  }),
               std::runtime_error);
  EXPECT_EQ(rows(), 0);
  EXPECT_FALSE(db.lock()->in_transaction());

  // An inner failure rolls back to its savepoint only; the outer work commits.
  Result<int> outer = db.transaction([&](sql::Connection& c) -> Result<int> {
    (void)c.execute("INSERT INTO t VALUES (1)");
    Status inner = db.transaction([](sql::Connection& c2) -> Status {
      (void)c2.execute("INSERT INTO t VALUES (2)");
      return fail("inner");
    });
    EXPECT_FALSE(inner);
    return 42;
  });
  ASSERT_TRUE(outer);
  EXPECT_EQ(*outer, 42);
  EXPECT_EQ(rows(), 1);
}

TEST(DatabaseLock, IsReentrantSoACallerCanHoldItAroundStorageCalls) {
  TempDir dir;
  auto conn = sql::Connection::open(dir.path() / "t.db");
  ASSERT_TRUE(conn);
  Database db(std::move(*conn));
  auto outer = db.lock();
  auto inner = db.lock();  // a std::mutex would deadlock here
  EXPECT_TRUE(inner->exec_script("CREATE TABLE t (v INTEGER)"));
}

}  // namespace
