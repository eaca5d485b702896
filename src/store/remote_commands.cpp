#include "store/remote_commands.hpp"

#include "store/database_lock.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

Result<TakenCommand> take_remote_command(Database& db, const Clock& clock, std::string_view id) {
  return db.transaction([&](sql::Connection& conn) -> Result<TakenCommand> {
    HV_ASSIGN(
        auto inserted,
        conn.execute("INSERT OR IGNORE INTO executed_remote_commands (id, status, taken_at) VALUES (?1, NULL, ?2)", id,
                     timefmt::to_sqlite_utc(clock.wall())));
    if (inserted == 1) return TakenCommand{true, std::nullopt};
    HV_ASSIGN(auto status, conn.query_one<std::optional<std::string>>(
                               "SELECT status FROM executed_remote_commands WHERE id = ?1", sql::first_opt_text, id));
    return TakenCommand{false, status};
  });
}

Status record_remote_command_status(Database& db, std::string_view id, std::string_view status) {
  auto hold = db.lock();
  HV_CHECK(hold->execute("UPDATE executed_remote_commands SET status = ?1 WHERE id = ?2", status, id));
  return {};
}

Result<int64_t> prune_remote_commands(Database& db, const Clock& clock) {
  auto hold = db.lock();
  return hold->execute("DELETE FROM executed_remote_commands WHERE taken_at < ?1",
                       timefmt::to_sqlite_utc(clock.wall() - kRemoteCommandMemory));
}

}  // namespace holvanta
