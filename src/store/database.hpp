// The store: one lock around the program's one SQLite connection to `holvanta.db`.
//
// `open_database` creates the data directory and the file, sets the connection up and brings the
// schema to the current layout (every table, column, default, key and index; the migration of the
// single-profile layout). It is called once, by start-up; the `Database` it returns is shared
// through `AppState` and closed when the last holder lets go.
//
// Outside the store a `Database` is a handle to pass to the store's functions: the lock and the
// transactions are the store's own (store/database_lock.hpp, which no other folder includes). Each
// storage function holds the lock for its whole statement sequence, and every read-modify-write
// of a row is one store function, so a concurrent writer's change is never lost in between; a
// caller says what changes (`update_day`, `update_settings_row`, `update_profile_settings_row`), the store
// holds the lock while it changes. Lock order: the active-profile lock of `AppState` first, then
// the store's.
//
// Another process holding the file. A statement that finds the file locked by another process
// waits for it up to 5 s (the busy timeout), except on a thread that serves the window
// (`serve_window_on_this_thread`, the main thread once start-up is done): there it waits at most
// a tenth of a second and fails with the engine's "database is locked", so that a store held
// elsewhere never freezes the window. While such a thread waits for the lock, a statement of
// another thread that is waiting on the file gives up at once, so that it does not keep the lock
// for its 5 s either.
//
// Errors are `holvanta::Error` as described in store/sqlite.hpp; their `message` is the display
// text that commands answer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "store/sqlite.hpp"
#include "util/error.hpp"

namespace holvanta {

class Database;

inline constexpr const char* kDatabaseFileName = "holvanta.db";

// Opens `<data_dir>/holvanta.db`, checks it (PRAGMA quick_check) and runs the schema steps. Fails
// with the storage error of the open, of the busy timeout, of the check or of the first fatal
// schema step; nothing is returned then. A store that fails the check fails with "The store is
// damaged: {first finding}" and code SQLITE_CORRUPT, its write-ahead log left as it was found
// (store_file.hpp tells damage apart and sets such a store aside).
//
// A full disk. The write-ahead log's index lives in a shared-memory file (`-shm`) that every
// reader must be able to grow, so on a full disk even a read fails ("disk I/O error"). When the
// open fails that way, or with "database or disk is full", the store is opened again in exclusive
// locking mode, which keeps that index in the process's own memory: the agent starts and runs, and
// says so ("[DB] The disk is full ..."); its writes fail until there is room again and then go on.
// Until the next start no other process can read the store then.
Result<std::shared_ptr<Database>> open_database(const std::filesystem::path& data_dir);

// Marks the calling thread as the one that serves the window, for the life of the thread.
void serve_window_on_this_thread();

// Rows changed through this store since it opened: a figure that moves whenever anything was
// written, for readers that recompute only then.
int64_t total_changes(Database& db);

}  // namespace holvanta
