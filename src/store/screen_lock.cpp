#include "store/screen_lock.hpp"

#include "store/database_lock.hpp"
#include "util/timefmt.hpp"

namespace holvanta {

Result<ScreenLock> load_screen_lock(Database& db, std::string_view profile_id) {
  auto read_row = [](const sql::Statement& s) -> Result<ScreenLock> {
    ScreenLock l;
    HV_ASSIGN(int64_t locked, s.int64(0));
    l.locked = locked != 0;
    HV_ASSIGN(l.message, s.opt_text(1));
    HV_ASSIGN(l.locked_at, s.opt_text(2));
    HV_ASSIGN(l.cleared_at, s.opt_text(3));
    return l;
  };
  auto hold = db.lock();
  HV_ASSIGN(std::optional<ScreenLock> row,
            hold->query_optional<ScreenLock>(
                "SELECT locked, message, locked_at, cleared_at FROM profile_screen_lock WHERE profile_id = ?1",
                read_row, profile_id));
  return row.value_or(ScreenLock{});
}

Result<bool> save_screen_lock(Database& db, std::string_view profile_id, bool locked,
                              const std::optional<std::string>& message, const std::optional<std::string>& locked_at) {
  auto hold = db.lock();  // one hold: an unlock on the device cannot fall between read and write
  HV_ASSIGN(ScreenLock stored, load_screen_lock(db, profile_id));

  bool newer_unlock = false;
  if (stored.cleared_at) {
    if (auto cleared = timefmt::parse_rfc3339(*stored.cleared_at)) {
      auto incoming = locked_at ? timefmt::parse_rfc3339(*locked_at) : Result<WallTime>(fail("absent"));
      newer_unlock = !incoming || *cleared >= *incoming;
    }
  }
  std::optional<std::string> cleared_at = locked ? stored.cleared_at : std::nullopt;
  HV_CHECK(
      hold->execute("INSERT INTO profile_screen_lock (profile_id, locked, message, locked_at, cleared_at) VALUES (?1, "
                    "?2, ?3, ?4, ?5) "
                    "ON CONFLICT(profile_id) DO UPDATE SET locked = excluded.locked, message = excluded.message, "
                    "locked_at = excluded.locked_at, cleared_at = excluded.cleared_at",
                    profile_id, locked && !newer_unlock, message, locked_at, cleared_at));
  return locked && newer_unlock;
}

Status mark_screen_unlocked(Database& db, std::string_view profile_id, std::string_view cleared_at) {
  auto hold = db.lock();
  HV_CHECK(
      hold->execute("INSERT INTO profile_screen_lock (profile_id, locked, cleared_at) VALUES (?1, 0, ?2) "
                    "ON CONFLICT(profile_id) DO UPDATE SET locked = 0, cleared_at = excluded.cleared_at",
                    profile_id, cleared_at));
  return {};
}

}  // namespace holvanta
