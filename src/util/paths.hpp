// Where the program keeps its files on Linux (XDG base directories).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "util/error.hpp"

namespace holvanta::paths {

inline constexpr const char* kBundleId = "com.quarnivel.holvanta";

using EnvLookup = std::function<std::optional<std::string>(const char*)>;
EnvLookup process_env();
// The process environment, with the user database answering for a missing HOME: what every folder
// of the running program is resolved from.
EnvLookup user_env();
// The current user's home directory as the user database has it; none when it has no entry.
std::optional<std::filesystem::path> user_db_home();

// ${XDG_DATA_HOME:-$HOME/.local/share}/com.quarnivel.holvanta
Result<std::filesystem::path> data_dir(const EnvLookup& env);
// ${XDG_STATE_HOME:-$HOME/.local/state}/com.quarnivel.holvanta/logs
Result<std::filesystem::path> log_dir(const EnvLookup& env);
// $HOME
Result<std::filesystem::path> home_dir(const EnvLookup& env);

}  // namespace holvanta::paths
