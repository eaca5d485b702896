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

}  // namespace holvanta::desktop
