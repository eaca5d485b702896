// The tray icon as a file: the indicator protocol takes icons by name from a folder, so the
// embedded icon is written out before the tray is built. No shared state; one file per call.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace holvanta::desktop {

// Writes `png` as "<name>.png" into `dir` (created when missing) and answers the file. The tray
// has no icon of its own to fall back to: an empty `png`, no folder or a failed write is an error
// (ErrorKind::Io, naming the path where there is one).
Result<std::filesystem::path> write_tray_icon(const std::filesystem::path& dir, std::string_view name,
                                              std::string_view png);

}  // namespace holvanta::desktop
