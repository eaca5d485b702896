// Replacing the installed program file by a new one, and undoing it.
//
// Beside the installed executable `exe` ("/opt/holvanta/holvanta") live, while an update runs:
// - the staging folder ".holvanta-update-XXXXXX" (`make_staging_dir`), on the same file system so
//   that the final rename is atomic; the download and the extraction happen inside it;
// - the previous version ".holvanta.previous" (`previous_path`), kept from the replacement until the
//   new program has started (`confirm_started`, run by the new program) and put back by
//   `restore_previous` when it does not start.
//
// `install_executable` syncs the new file, keeps the current one as the previous version (a hard
// link, or a synced copy where links are not possible), renames the new file over `exe` and syncs
// the folder: at every moment `exe` is either the complete old or the complete new program. On an
// error nothing has changed (`exe` is untouched and no previous version is left behind).
// Not thread-safe: one update at a time (the install lock sees to that).
#pragma once

#include <filesystem>

#include "util/error.hpp"

namespace holvanta::update {

std::filesystem::path previous_path(const std::filesystem::path& exe);
Result<std::filesystem::path> make_staging_dir(const std::filesystem::path& exe);

Status install_executable(const std::filesystem::path& new_file, const std::filesystem::path& exe);

// Puts the previous version back over `exe`. An error when there is none.
Status restore_previous(const std::filesystem::path& exe);

// Removes the kept previous version; answers whether there was one.
bool confirm_started(const std::filesystem::path& exe);

}  // namespace holvanta::update
