#include "store/sqlite.hpp"

#include <fmt/core.h>
#include <sqlite3.h>

#include <limits>

namespace holvanta::sql {

namespace {

Error engine_error(sqlite3* db, int rc) {
  const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Error(msg ? msg : sqlite3_errstr(rc), ErrorKind::Storage, rc);
}

}  // namespace

const char* column_type_name(ColumnType t) {
  switch (t) {
    case ColumnType::Null: return "Null";
    case ColumnType::Integer: return "Integer";
    case ColumnType::Real: return "Real";
    case ColumnType::Text: return "Text";
    case ColumnType::Blob: return "Blob";
  }
  return "Unknown";
}

// ---- Statement ----

Statement::Statement(Statement&& o) noexcept
    : stmt_(std::exchange(o.stmt_, nullptr)), db_(std::exchange(o.db_, nullptr)) {}

Statement& Statement::operator=(Statement&& o) noexcept {
  if (this != &o) {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = std::exchange(o.stmt_, nullptr);
    db_ = std::exchange(o.db_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Status Statement::bind_text(int index, std::string_view value) {
  int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return std::unexpected(engine_error(db_, rc));
  return {};
}

Status Statement::bind_int64(int index, int64_t value) {
  int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) return std::unexpected(engine_error(db_, rc));
  return {};
}

Status Statement::bind_double(int index, double value) {
  int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) return std::unexpected(engine_error(db_, rc));
  return {};
}

Status Statement::bind_null(int index) {
  int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) return std::unexpected(engine_error(db_, rc));
  return {};
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(engine_error(db_, rc));
}

Status Statement::run() {
  for (;;) {
    HV_ASSIGN(auto r, step());
    if (!r) return {};
  }
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

ColumnType Statement::column_type(int col) const {
  switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER: return ColumnType::Integer;
    case SQLITE_FLOAT: return ColumnType::Real;
    case SQLITE_TEXT: return ColumnType::Text;
    case SQLITE_BLOB: return ColumnType::Blob;
    default: return ColumnType::Null;
  }
}

std::string Statement::column_name(int col) const {
  const char* n = sqlite3_column_name(stmt_, col);
  return n ? n : "";
}

Error Statement::type_error(int col) const {
  return Error(fmt::format("Invalid column type {} at index: {}, name: {}", column_type_name(column_type(col)), col,
                           column_name(col)),
               ErrorKind::InvalidType);
}

Result<int64_t> Statement::int64(int col) const {
  if (column_type(col) != ColumnType::Integer) return std::unexpected(type_error(col));
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, col));
}

Result<int32_t> Statement::int32(int col) const {
  HV_ASSIGN(auto v, int64(col));
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    return fail(fmt::format("Integer {} out of range at index: {}, name: {}", v, col, column_name(col)),
                ErrorKind::InvalidType);
  }
  return static_cast<int32_t>(v);
}

Result<double> Statement::real(int col) const {
  auto t = column_type(col);
  if (t == ColumnType::Real) return sqlite3_column_double(stmt_, col);
  if (t == ColumnType::Integer) return static_cast<double>(sqlite3_column_int64(stmt_, col));
  return std::unexpected(type_error(col));
}

Result<std::string> Statement::text(int col) const {
  if (column_type(col) != ColumnType::Text) return std::unexpected(type_error(col));
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  return std::string(p ? p : "", static_cast<size_t>(n));
}

Result<bool> Statement::flag(int col) const {
  HV_ASSIGN(auto v, int64(col));
  return v == 1;
}

Result<std::optional<double>> Statement::opt_real(int col) const {
  if (is_null(col)) return std::optional<double>{};
  HV_ASSIGN(auto v, real(col));
  return std::optional<double>(v);
}

Result<std::optional<std::string>> Statement::opt_text(int col) const {
  if (is_null(col)) return std::optional<std::string>{};
  HV_ASSIGN(auto v, text(col));
  return std::optional<std::string>(std::move(v));
}

// ---- Connection ----

Result<Connection> Connection::open(const std::filesystem::path& file, Mode mode) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  switch (mode) {
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
  }
  int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = db ? sqlite3_extended_errcode(db) : rc;
    if (db) sqlite3_close_v2(db);
    return fail(fmt::format("{}: {}", msg, file.string()), ErrorKind::Storage, code);
  }
  Connection conn(db);
  sqlite3_extended_result_codes(db, 1);
  HV_CHECK(conn.exec_script("PRAGMA foreign_keys = ON"));
  return conn;
}

Connection::Connection(Connection&& o) noexcept : db_(std::exchange(o.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    db_ = std::exchange(o.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Status Connection::set_busy_timeout(int milliseconds) {
  int rc = sqlite3_busy_timeout(db_, milliseconds);
  if (rc != SQLITE_OK) return std::unexpected(engine_error(db_, rc));
  return {};
}

void Connection::keep_wal_on_close(bool keep) {
  if (db_) (void)sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, keep ? 1 : 0, nullptr);
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    return std::unexpected(engine_error(db_, rc));
  }
  if (!stmt) return fail("Statement is empty", ErrorKind::Storage, SQLITE_MISUSE);
  return Statement(stmt, db_);
}

Status Connection::exec_script(std::string_view sql) {
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    return fail(msg, ErrorKind::Storage, sqlite3_extended_errcode(db_));
  }
  return {};
}

int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }
int64_t Connection::changes() const { return sqlite3_changes64(db_); }
int64_t Connection::total_changes() const { return sqlite3_total_changes64(db_); }
bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }
}  // namespace holvanta::sql
