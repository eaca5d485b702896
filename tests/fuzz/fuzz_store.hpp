// The store of a fuzz target: a device paired to a backend that is never reached, a child profile
// with queued usage and an unsent message, and a digest of every row to tell whether a call wrote.
#pragma once

#include <cstdlib>
#include <string>

#include <fmt/core.h>

#include "store/database_lock.hpp"
#include "store/device_config.hpp"
#include "store/messages.hpp"
#include "store/profiles.hpp"
#include "store/usage_logs.hpp"
#include "util/clock.hpp"

namespace holvanta::fuzz {

inline constexpr const char* kChild = "child-1";

// Queues what the upload steps read: one closed usage log and one unsent message.
inline void queue_uploads(Database& db, int n) {
  auto id = insert_usage_log(db, kChild, "2025-06-15", "2025-06-15T11:00:00+00:00");
  if (id) (void)end_usage_log(db, *id, "2025-06-15T11:20:00+00:00", 20.0);
  (void)insert_child_message(db, fmt::format("client-{}", n), kChild, "hi", "2025-06-15T11:59:00.000000Z");
}

inline void seed_store(Database& db) {
  {
    // Durability is not what these targets look at; without syncs they run many times faster.
    auto hold = db.lock();
    if (!hold->exec_script("PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;")) std::abort();
  }
  FakeClock clock;
  if (!upsert_profile(db, kChild, "Ada", std::nullopt) ||
      !save_supabase_credentials(db, clock, "http://127.0.0.1:9", "anon-key") ||
      !save_device_registration(db, clock, "device-1", "device-token", std::string(kChild), "family-1"))
    std::abort();
  queue_uploads(db, 0);
}

// Every row of every table, in a canonical order, as one text.
inline std::string store_digest(Database& db) {
  auto hold = db.lock();
  std::string out;
  auto tables = hold->prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  if (!tables) std::abort();
  while (auto more = tables->step()) {
    if (!*more) break;
    const std::string table = *tables->text(0);
    auto rows = hold->prepare(fmt::format("SELECT * FROM \"{}\" ORDER BY 1", table));
    if (!rows) std::abort();
    out += table + "\n";
    while (auto row = rows->step()) {
      if (!*row) break;
      for (int c = 0; c < rows->column_count(); ++c) {
        switch (rows->column_type(c)) {
          case sql::ColumnType::Null: out += "null"; break;
          case sql::ColumnType::Integer: out += std::to_string(*rows->int64(c)); break;
          case sql::ColumnType::Real: out += fmt::format("{}", *rows->real(c)); break;
          default: out += *rows->text(c); break;
        }
        out += '|';
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace holvanta::fuzz
