// The installed applications: application bundles with an Info.plist in the bundle folders, then
// the XDG desktop entries a user can launch (Type=Application, neither NoDisplay nor Hidden).
//
// Bundle folders are scanned flat (their direct entries ending ".app"); each bundle's
// Contents/Info.plist (XML or binary) must give a non-empty CFBundleIdentifier. Its name is
// CFBundleDisplayName, else CFBundleName (either taken even when empty), else the folder name
// without ".app", else the identifier; its publisher CFBundleGetInfoString. A desktop entry gives
// its id, Name, Icon, and its program's path (the entry file when the program cannot be found).
// Entries come in order of preference: bundle folders in the order given, then desktop entries
// in XDG precedence. Whatever cannot be read is skipped.
//
// Thread safety: pure functions over the file system; blocking.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/desktop_entry.hpp"
#include "platform/platform.hpp"

namespace holvanta {

struct InfoPlist {
  std::string bundle_id;
  std::optional<std::string> display_name;  // CFBundleDisplayName when a string
  std::optional<std::string> bundle_name;   // CFBundleName when a string
  std::optional<std::string> get_info;      // CFBundleGetInfoString when a string
};
// An Info.plist's keys; none when the bytes are no property list or its root is no dictionary.
std::optional<InfoPlist> parse_info_plist(const std::string& bytes);

// "/Applications", "/Applications/Utilities", then ~/Applications when it is a folder.
std::vector<std::filesystem::path> default_bundle_folders(const std::optional<std::filesystem::path>& home);

std::vector<InstalledAppEntry> scan_installed_apps(const std::vector<std::filesystem::path>& bundle_folders,
                                                   DesktopIndex& desktop);

}  // namespace holvanta
