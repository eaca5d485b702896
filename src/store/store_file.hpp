// The store's file as a whole, for start-up: whether another process holds it, whether an open
// failed because the file is damaged, and setting a damaged store aside.
//
// - `store_held_elsewhere`: whether another process holds `<data_dir>/holvanta.db` so that a write
//   cannot begin, after waiting up to `wait` for it to let go. No file: false. Leaves the file as
//   it found it (no checkpoint at close). Any other failure is no hold (the open says what it is).
// - `is_damaged_store`: whether an error of `open_database` says the file is not a store or is
//   damaged (the engine's SQLITE_NOTADB or SQLITE_CORRUPT, the quick check's finding). A busy,
//   full or unreadable disk is never damage.
// - `set_store_aside`: renames `holvanta.db` with its `-wal` and `-shm` (those present) to
//   `holvanta-damaged-{stamp}.db` (`-{stamp}-2.db`, ... when that name is taken), `...db-wal` and
//   `...db-shm` in the same folder, so that the engine opens the kept store with its own log;
//   answers the kept file's path. Errors: Io, with
//   the system's text; a file renamed before the failure stays renamed.
// - `read_pairing`: the device configuration row of a kept store, opened read-only; none when the
//   file or the row cannot be read.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>

#include "store/device_config.hpp"
#include "util/error.hpp"

namespace holvanta {

Result<bool> store_held_elsewhere(const std::filesystem::path& data_dir, std::chrono::milliseconds wait);
bool is_damaged_store(const Error& error);
Result<std::filesystem::path> set_store_aside(const std::filesystem::path& data_dir, std::string_view stamp);
std::optional<DeviceConfig> read_pairing(const std::filesystem::path& store_file);

}  // namespace holvanta
