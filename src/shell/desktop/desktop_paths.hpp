// Where the desktop shell keeps its own files (XDG base directories), beside util/paths.
#pragma once

#include <filesystem>

#include "util/error.hpp"
#include "util/paths.hpp"

namespace holvanta::desktop {

// ${XDG_CONFIG_HOME:-$HOME/.config}/autostart/com.quarnivel.holvanta.desktop
Result<std::filesystem::path> autostart_entry_path(const paths::EnvLookup& env);
// ${XDG_CACHE_HOME:-$HOME/.cache}/com.quarnivel.holvanta
Result<std::filesystem::path> cache_dir(const paths::EnvLookup& env);
// ${XDG_RUNTIME_DIR}/com.quarnivel.holvanta, or <cache_dir>/run without a runtime directory.
Result<std::filesystem::path> runtime_dir(const paths::EnvLookup& env);

// Makes the web view's folders (each one not empty) and keeps them the user's alone, whatever the
// umask. An error names the folder that cannot be made or restricted (a read-only or broken data
// folder); the web view then keeps the pages' data in memory rather than not start.
Status prepare_web_folders(const std::filesystem::path& data, const std::filesystem::path& cache);

}  // namespace holvanta::desktop
