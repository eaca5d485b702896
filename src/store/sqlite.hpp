// A thin RAII layer over the SQLite C interface.
//
// `Connection` owns one sqlite3 handle, `Statement` one prepared statement; both close on destruction
// and are move-only. Nothing here locks: a `Connection` is used by one thread at a time, which the
// `Database` lock (store/database.hpp) guarantees for the program's one connection.
//
// Errors (all `holvanta::Error`):
// - a failed prepare, bind or step: kind Storage, message = the engine's own message, code = the
//   extended result code;
// - a single-row read that finds no row (`query_one`): kind NoRows, "Query returned no rows";
// - a typed column read that meets NULL or another storage class: kind InvalidType,
//   "Invalid column type {type} at index: {index}, name: {name}" (types: Null, Integer, Real, Text,
//   Blob); a 32-bit read of a 64-bit value out of range is InvalidType too.
// Reads never coerce: an integer read of a REAL fails, a text read of an INTEGER fails. The one
// widening that is allowed is INTEGER -> real.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace holvanta::sql {

enum class ColumnType { Null, Integer, Real, Text, Blob };
const char* column_type_name(ColumnType t);

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}
  Statement(Statement&& o) noexcept;
  Statement& operator=(Statement&& o) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1 (?1, ?2, ...).
  Status bind_text(int index, std::string_view value);
  Status bind_int64(int index, int64_t value);
  Status bind_double(int index, double value);
  Status bind_null(int index);

  // Binds each argument to ?1, ?2, ... by its C++ type: text (string, string_view, const char*),
  // integers and bool (as 0/1), floating point, nullptr (NULL) and std::optional of these
  // (NULL when empty).
  template <typename... Args>
  Status bind_all(Args&&... args) {
    int index = 0;
    Status st;
    ((st ? (st = bind_one(++index, std::forward<Args>(args)), void()) : void()), ...);
    return st;
  }

  // Runs one step: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps until done (for statements that return no rows of interest).
  Status run();

  // Steps to the end, mapping each row by `read(const Statement&) -> Result<T>`; a row that cannot
  // be read fails the whole list.
  template <typename T, typename Read>
  Result<std::vector<T>> collect(Read&& read) {
    std::vector<T> rows;
    for (;;) {
      HV_ASSIGN(auto has, step());
      if (!has) return rows;
      HV_ASSIGN(T row, read(static_cast<const Statement&>(*this)));
      rows.push_back(std::move(row));
    }
  }

  int column_count() const;
  ColumnType column_type(int col) const;
  std::string column_name(int col) const;
  bool is_null(int col) const { return column_type(col) == ColumnType::Null; }

  // Typed reads of the current row, columns numbered from 0.
  Result<int64_t> int64(int col) const;
  Result<int32_t> int32(int col) const;
  Result<double> real(int col) const;  // INTEGER values are widened
  Result<std::string> text(int col) const;
  // The store's flags: an INTEGER that means true only when it is exactly 1.
  Result<bool> flag(int col) const;
  Result<std::optional<double>> opt_real(int col) const;
  Result<std::optional<std::string>> opt_text(int col) const;

  sqlite3_stmt* raw() const { return stmt_; }

 private:
  template <typename T>
  Status bind_one(int index, T&& v) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, std::nullptr_t>) {
      return bind_null(index);
    } else if constexpr (std::is_same_v<U, bool>) {
      return bind_int64(index, v ? 1 : 0);
    } else if constexpr (std::is_integral_v<U>) {
      return bind_int64(index, static_cast<int64_t>(v));
    } else if constexpr (std::is_floating_point_v<U>) {
      return bind_double(index, static_cast<double>(v));
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
      return bind_text(index, std::string_view(v));
    } else {
      // std::optional<X>
      if (!v.has_value()) return bind_null(index);
      return bind_one(index, *v);
    }
  }
  Error type_error(int col) const;

  sqlite3_stmt* stmt_ = nullptr;
  sqlite3* db_ = nullptr;
};

// Readers of a row's first column, for the queries of one value.
inline Result<int64_t> first_int64(const Statement& s) { return s.int64(0); }
inline Result<int32_t> first_int32(const Statement& s) { return s.int32(0); }
inline Result<double> first_real(const Statement& s) { return s.real(0); }
inline Result<std::string> first_text(const Statement& s) { return s.text(0); }
inline Result<std::optional<std::string>> first_opt_text(const Statement& s) { return s.opt_text(0); }

class Connection {
 public:
  enum class Mode { ReadWriteCreate, ReadWrite, ReadOnly };
  // Opens read-write, creating the file (or as `mode` says), URI names accepted, without the
  // engine's own mutex, extended result codes on, foreign keys enforced. The error of a file that
  // cannot be opened names the path.
  static Result<Connection> open(const std::filesystem::path& file, Mode mode = Mode::ReadWriteCreate);

  Connection() = default;
  Connection(Connection&& o) noexcept;
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  Status set_busy_timeout(int milliseconds);
  // Whether the last close leaves the write-ahead log as it is instead of copying it into the file
  // (a store that failed to open, whose parts must stay as they were found).
  void keep_wal_on_close(bool keep = true);
  void close();

  Result<Statement> prepare(std::string_view sql);

  template <typename... Args>
  Result<Statement> prepare_bound(std::string_view sql, Args&&... args) {
    HV_ASSIGN(auto stmt, prepare(sql));
    HV_CHECK(stmt.bind_all(std::forward<Args>(args)...));
    return stmt;
  }

  // Prepares, binds, runs to completion; answers the number of rows changed.
  template <typename... Args>
  Result<int64_t> execute(std::string_view sql, Args&&... args) {
    HV_ASSIGN(auto stmt, prepare_bound(sql, std::forward<Args>(args)...));
    HV_CHECK(stmt.run());
    return changes();
  }

  // Runs statement text without parameters (may hold several statements).
  Status exec_script(std::string_view sql);

  // Single-row read: the first row mapped by `read(const Statement&) -> Result<T>`; no row is the
  // NoRows error.
  template <typename T, typename Read, typename... Args>
  Result<T> query_one(std::string_view sql, Read&& read, Args&&... args) {
    HV_ASSIGN(auto row, query_optional<T>(sql, std::forward<Read>(read), std::forward<Args>(args)...));
    if (!row.has_value()) return fail(kNoRowsText, ErrorKind::NoRows);
    return std::move(*row);
  }

  // As query_one, but no row is an empty optional.
  template <typename T, typename Read, typename... Args>
  Result<std::optional<T>> query_optional(std::string_view sql, Read&& read, Args&&... args) {
    HV_ASSIGN(auto stmt, prepare_bound(sql, std::forward<Args>(args)...));
    HV_ASSIGN(auto has, stmt.step());
    if (!has) return std::optional<T>{};
    HV_ASSIGN(T value, read(static_cast<const Statement&>(stmt)));
    return std::optional<T>(std::move(value));
  }

  // Every row, mapped as `Statement::collect` does.
  template <typename T, typename Read, typename... Args>
  Result<std::vector<T>> query_all(std::string_view sql, Read&& read, Args&&... args) {
    HV_ASSIGN(auto stmt, prepare_bound(sql, std::forward<Args>(args)...));
    return stmt.template collect<T>(std::forward<Read>(read));
  }

  int64_t last_insert_rowid() const;
  int64_t changes() const;
  // Rows changed on this connection since it opened: a figure that moves whenever anything was
  // written, for readers that recompute only then.
  int64_t total_changes() const;
  bool in_transaction() const;

  sqlite3* raw() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace holvanta::sql
