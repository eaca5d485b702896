#include "platform/linux/installed_apps.hpp"

#include <plist/plist.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace holvanta {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> string_key(plist_t dict, const char* key) {
  plist_t node = plist_dict_get_item(dict, key);
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  uint64_t len = 0;
  const char* s = plist_get_string_ptr(node, &len);
  return std::string(s ? s : "", s ? len : 0);
}

bool valid_utf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

std::optional<InfoPlist> parse_info_plist(const std::string& bytes) {
  if (bytes.empty() || bytes.size() > UINT32_MAX) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  std::optional<InfoPlist> out;
  if (plist_get_node_type(root) == PLIST_DICT) {
    out.emplace();
    out->bundle_id = string_key(root, "CFBundleIdentifier").value_or("");
    out->display_name = string_key(root, "CFBundleDisplayName");
    out->bundle_name = string_key(root, "CFBundleName");
    out->get_info = string_key(root, "CFBundleGetInfoString");
  }
  plist_free(root);
  return out;
}

std::vector<fs::path> default_bundle_folders(const std::optional<fs::path>& home) {
  std::vector<fs::path> out = {"/Applications", "/Applications/Utilities"};
  std::error_code ec;
  if (home && fs::is_directory(*home / "Applications", ec)) out.push_back(*home / "Applications");
  return out;
}

std::vector<InstalledAppEntry> scan_installed_apps(const std::vector<fs::path>& bundle_folders, DesktopIndex& desktop) {
  std::vector<InstalledAppEntry> out;
  for (const auto& folder : bundle_folders) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const std::string file = it->path().filename().string();
      if (!valid_utf8(file) || !file.ends_with(".app")) continue;
      std::ifstream in(it->path() / "Contents/Info.plist", std::ios::binary);
      if (!in) continue;
      std::ostringstream bytes;
      bytes << in.rdbuf();
      auto info = parse_info_plist(bytes.str());
      if (!info || info->bundle_id.empty()) continue;
      InstalledAppEntry e;
      e.bundle_id = info->bundle_id;
      if (info->display_name)
        e.name = *info->display_name;
      else if (info->bundle_name)
        e.name = *info->bundle_name;
      else
        e.name = file.substr(0, file.size() - 4);
      if (e.name.empty() && !info->display_name && !info->bundle_name) e.name = e.bundle_id;
      e.publisher = info->get_info;
      std::string path = it->path().string();
      if (valid_utf8(path)) e.path = path;
      out.push_back(std::move(e));
    }
  }
  for (const auto& entry : desktop.all()) {
    if (entry.type != "Application" || entry.no_display || entry.hidden || entry.name.empty()) continue;
    InstalledAppEntry e;
    e.bundle_id = entry.id;
    e.name = entry.name;
    e.icon = entry.icon;
    e.path = find_program(exec_program(entry.exec));
    if (e.path.empty()) e.path = entry.file.string();
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace holvanta
