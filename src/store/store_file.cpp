#include "store/store_file.hpp"

#include <fmt/core.h>
#include <sqlite3.h>

#include <string>
#include <system_error>
#include <utility>

#include "store/database_lock.hpp"
#include "store/sqlite.hpp"

namespace holvanta {
namespace {

constexpr const char* kStoreParts[] = {"", "-wal", "-shm"};

std::filesystem::path part(const std::filesystem::path& file, const char* suffix) { return file.string() + suffix; }

}  // namespace

Result<bool> store_held_elsewhere(const std::filesystem::path& data_dir, std::chrono::milliseconds wait) {
  const auto file = data_dir / kDatabaseFileName;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return false;
  auto conn = sql::Connection::open(file, sql::Connection::Mode::ReadWrite);
  if (!conn) return std::unexpected(conn.error());
  conn->keep_wal_on_close();
  HV_CHECK(conn->set_busy_timeout(static_cast<int>(wait.count())));
  auto began = conn->exec_script("BEGIN IMMEDIATE");
  if (began) {
    (void)conn->exec_script("ROLLBACK");
    return false;
  }
  const int primary = began.error().code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool is_damaged_store(const Error& error) {
  const int primary = error.code & 0xff;
  return error.kind == ErrorKind::Storage && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
}

Result<std::filesystem::path> set_store_aside(const std::filesystem::path& data_dir, std::string_view stamp) {
  const auto file = data_dir / kDatabaseFileName;
  auto kept = data_dir / fmt::format("holvanta-damaged-{}.db", stamp);
  // A store set aside earlier in the same second is kept too.
  for (int n = 2; std::filesystem::exists(kept); ++n) {
    kept = data_dir / fmt::format("holvanta-damaged-{}-{}.db", stamp, n);
  }
  for (const char* suffix : kStoreParts) {
    std::error_code ec;
    if (!std::filesystem::exists(part(file, suffix), ec)) continue;
    std::filesystem::rename(part(file, suffix), part(kept, suffix), ec);
    if (ec) {
      return fail(fmt::format("cannot rename {}: {}", part(file, suffix).string(), ec.message()), ErrorKind::Io,
                  ec.value());
    }
  }
  return kept;
}

std::optional<DeviceConfig> read_pairing(const std::filesystem::path& store_file) {
  auto conn = sql::Connection::open(store_file, sql::Connection::Mode::ReadOnly);
  if (!conn) return std::nullopt;
  // A file cut short is otherwise refused whole; this reads the pages it still has (read-only).
  (void)conn->exec_script("PRAGMA writable_schema = ON");
  Database db(std::move(*conn));
  auto config = load_device_config(db);
  if (!config) return std::nullopt;
  return *config;
}

}  // namespace holvanta
