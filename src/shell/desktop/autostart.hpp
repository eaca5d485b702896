// Start at login as an XDG autostart entry (a .desktop file in the user's autostart folder).
//
// The entry starts the program with its arguments ("--minimized"); it is enabled while the file
// exists and does not say Hidden=true or X-GNOME-Autostart-enabled=false. Writing goes through a
// temporary file and a rename, so a crash never leaves half an entry. No shared state: callers on
// any thread, one file per call.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace holvanta::desktop {

// Quotes one argument for an Exec key: always double-quoted, with ", `, $ and \ escaped by a
// backslash, then every backslash doubled (the string-value escape) and every % doubled.
std::string desktop_exec_quote(std::string_view arg);

// The text of the entry.
std::string autostart_entry_text(std::string_view name, const std::filesystem::path& exe,
                                 const std::vector<std::string>& args);

// Errors carry the failing path and the system's text (ErrorKind::Io).
Status write_autostart_entry(const std::filesystem::path& file, std::string_view text);
Status remove_autostart_entry(const std::filesystem::path& file);  // absent is not an error
Result<bool> autostart_entry_enabled(const std::filesystem::path& file);

}  // namespace holvanta::desktop
